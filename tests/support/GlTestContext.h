#pragma once

// Makes a GL context current for the calling test process: one GLUT window of the given size,
// created on the first call (later calls only make it current again). Needs a display; the test
// scripts provide one through Xvfb and Mesa when the machine has none.
void makeGlTestContext(int width = 640, int height = 480);

// The GLUT window created by makeGlTestContext, or 0 before the first call.
int glTestWindow();
