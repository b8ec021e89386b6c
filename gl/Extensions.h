#pragma once

// Extension queries over the GL extension string and the platform's own list (the WGL
// extension string on Windows), and the loader that fills the entry-point table. All of them
// need a current GL context on the calling thread.

// Resolves every entry of the table by name, once; later calls return at once.
void loadGlEntryPoints();

// Resolves the WGL entries whose extension the WGL string names. False when there is no WGL
// extension string. Called by loadGlEntryPoints.
bool loadWglEntryPoints();

// Is name a token, or the end of a token, of the GL extension string, or else of the platform's
// extension list. "NV_transform_feedback" and "GL_NV_transform_feedback" are found alike.
bool hasGlExtension(const char* name);

// The token search of hasGlExtension: name must end a white-space separated token of extensions.
bool findExtension(const char* name, const char* extensions);

// glGetString(GL_EXTENSIONS), after loading the entry points.
const char* getGlExtensions();

// The platform's extension list, "" when there is none; after loading the entry points.
const char* getWglExtensions();

// Ends the process with status 1 when any extension named in list (separated by blanks, commas,
// semicolons or tabs) is missing, after naming the first missing one on standard error.
void requireGlExtensions(const char* list);

// Writes the vendor, renderer, version and a few capabilities to standard output.
void printGlInfo();
