#pragma once

// Writes the current GLUT window's front buffer to fileName as an uncompressed 24-bit TGA (bottom
// row first). An existing file is replaced. False when the pixels cannot be buffered or the file
// cannot be written completely.
bool saveScreenshot(const char* fileName);
