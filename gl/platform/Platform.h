#pragma once

#include "gl/GlEntryPointTable.h"

// The one seam between the GL layer and the window system. On Windows these are
// wglGetProcAddress, wglGetCurrentDC and the WGL extension string; on X11 they come from GLX.
// Only the files under gl/platform include window-system headers.

// The window system's handle of the current context's device (display), or null without one.
using PlatformDevice = void*;

// The entry point of that exact published name, or null when the platform offers none.
GlProc getPlatformProcAddress(const char* name);

PlatformDevice getCurrentPlatformDevice();

// The platform's extension list for device, including the extensions the platform layer
// provides itself; null when device is null. The text stays valid while the current display
// and the emulation stay the same.
const char* getPlatformExtensions(PlatformDevice device);

// Runs once after the table is filled: puts the platform layer's own versions of entry points
// the driver lacks into the table.
void installPlatformEntryPoints();
