#version 120
// The simulation pass draws nothing (rasterization is discarded); the stage exists so the program
// links.

void main() { gl_FragColor = vec4(0.0); }
