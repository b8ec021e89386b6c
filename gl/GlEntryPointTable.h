#pragma once

#include <cstddef>

// The entry-point table as data: each entry's published name and how to store a looked-up
// address in its variable. loadGlEntryPoints walks it; tests inspect it.

// What a platform lookup by name gives back; cast to the entry's own type when stored.
using GlProc = void (*)();

struct GlEntryPoint {
    const char* name;
    void (*store)(GlProc proc);  // casts proc to the variable's type and assigns it
    const void* variable;        // the variable's address
};

struct GlEntryPointTable {
    const GlEntryPoint* entries;
    size_t count;
};

// The 251 GL entries in resolution order.
GlEntryPointTable glEntryPointTable();
// The 12 WGL entries; wglGetExtensionsStringARB first.
GlEntryPointTable wglEntryPointTable();
