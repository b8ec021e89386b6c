#version 120
// The spark image, tinted by age; blending adds it to what is already drawn.

uniform sampler2D decalMap;

varying vec4 tint;

void main() { gl_FragColor = texture2D(decalMap, gl_TexCoord[0].xy) * tint; }
