#pragma once

// NV_transform_feedback on top of OpenGL 3.0 transform feedback or EXT_transform_feedback, for
// drivers that lack the NV extension.

// Decides from the GL extension string and version: the native NV entry points stay when the
// driver has the extension; the emulation goes into the table when it has either newer kind of
// transform feedback; otherwise the NV entries are cleared, since a lookup by name may give a
// stub that does nothing. Needs the table filled and a current context.
void installTransformFeedbackEmulation();

// True once the emulation is in the table.
bool transformFeedbackEmulated();
