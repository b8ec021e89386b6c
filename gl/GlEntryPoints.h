#pragma once

// The entry-point table: one function-pointer variable per GL entry point newer than OpenGL 1.1
// and per WGL entry point, each named like the function it holds. All start null and are filled
// by loadGlEntryPoints (gl/Extensions.h).

#if defined(__gl_h_) || defined(__GL_H__)
#error "include gl/GlEntryPoints.h before <GL/gl.h> and the headers that include it"
#endif

// libGL also declares a few of the table's names as functions; they get other names while
// <GL/gl.h> is read so the variables can take theirs.
#define glActiveTextureARB libGL_glActiveTextureARB
#define glClientActiveTextureARB libGL_glClientActiveTextureARB
#define glMultiTexCoord1fARB libGL_glMultiTexCoord1fARB
#define glMultiTexCoord1fvARB libGL_glMultiTexCoord1fvARB
#define glMultiTexCoord2fARB libGL_glMultiTexCoord2fARB
#define glMultiTexCoord2fvARB libGL_glMultiTexCoord2fvARB
#define glMultiTexCoord3fARB libGL_glMultiTexCoord3fARB
#define glMultiTexCoord3fvARB libGL_glMultiTexCoord3fvARB
#define glMultiTexCoord4fARB libGL_glMultiTexCoord4fARB
#define glMultiTexCoord4fvARB libGL_glMultiTexCoord4fvARB
#define glBlendColor libGL_glBlendColor
#define glBlendEquation libGL_glBlendEquation
#include <GL/gl.h>
#include <GL/glext.h>
#undef glActiveTextureARB
#undef glClientActiveTextureARB
#undef glMultiTexCoord1fARB
#undef glMultiTexCoord1fvARB
#undef glMultiTexCoord2fARB
#undef glMultiTexCoord2fvARB
#undef glMultiTexCoord3fARB
#undef glMultiTexCoord3fvARB
#undef glMultiTexCoord4fARB
#undef glMultiTexCoord4fvARB
#undef glBlendColor
#undef glBlendEquation

// The variables are kept out of the dynamic symbol table: a program that defines them must not
// interpose libGL's functions of the same names.
#define EMBERS_ENTRY_VISIBILITY __attribute__((visibility("hidden")))

#define EMBERS_GL_ENTRY(type, name) extern EMBERS_ENTRY_VISIBILITY type name;
#include "gl/GlEntryPointList.h"
#undef EMBERS_GL_ENTRY

// The Windows handles the WGL entries take. Opaque: nothing here looks inside them.
typedef struct WglDeviceContext* WglDc;
typedef struct WglPbuffer* WglPbufferHandle;

typedef const char*(APIENTRYP PFNWGLGETEXTENSIONSSTRINGARBPROC)(WglDc dc);
typedef WglPbufferHandle(APIENTRYP PFNWGLCREATEPBUFFERARBPROC)(WglDc dc, int pixelFormat, int width,
                                                               int height, const int* attribList);
typedef WglDc(APIENTRYP PFNWGLGETPBUFFERDCARBPROC)(WglPbufferHandle pbuffer);
typedef int(APIENTRYP PFNWGLRELEASEPBUFFERDCARBPROC)(WglPbufferHandle pbuffer, WglDc dc);
typedef int(APIENTRYP PFNWGLDESTROYPBUFFERARBPROC)(WglPbufferHandle pbuffer);
typedef int(APIENTRYP PFNWGLQUERYPBUFFERARBPROC)(WglPbufferHandle pbuffer, int attribute,
                                                 int* value);
typedef int(APIENTRYP PFNWGLCHOOSEPIXELFORMATARBPROC)(WglDc dc, const int* intAttribList,
                                                      const float* floatAttribList,
                                                      unsigned maxFormats, int* formats,
                                                      unsigned* numFormats);
typedef int(APIENTRYP PFNWGLBINDTEXIMAGEARBPROC)(WglPbufferHandle pbuffer, int buffer);
typedef int(APIENTRYP PFNWGLRELEASETEXIMAGEARBPROC)(WglPbufferHandle pbuffer, int buffer);
typedef int(APIENTRYP PFNWGLSETPBUFFERATTRIBARBPROC)(WglPbufferHandle pbuffer,
                                                     const int* attribList);
typedef int(APIENTRYP PFNWGLSWAPINTERVALEXTPROC)(int interval);
typedef int(APIENTRYP PFNWGLGETSWAPINTERVALEXTPROC)(void);

// The WGL entries: the extension-string query first, then the groups resolved when the WGL
// extension string names their extension.
#define EMBERS_WGL_ENTRIES(ENTRY)                                      \
    ENTRY(PFNWGLGETEXTENSIONSSTRINGARBPROC, wglGetExtensionsStringARB) \
    ENTRY(PFNWGLCREATEPBUFFERARBPROC, wglCreatePbufferARB)             \
    ENTRY(PFNWGLGETPBUFFERDCARBPROC, wglGetPbufferDCARB)               \
    ENTRY(PFNWGLRELEASEPBUFFERDCARBPROC, wglReleasePbufferDCARB)       \
    ENTRY(PFNWGLDESTROYPBUFFERARBPROC, wglDestroyPbufferARB)           \
    ENTRY(PFNWGLQUERYPBUFFERARBPROC, wglQueryPbufferARB)               \
    ENTRY(PFNWGLCHOOSEPIXELFORMATARBPROC, wglChoosePixelFormatARB)     \
    ENTRY(PFNWGLBINDTEXIMAGEARBPROC, wglBindTexImageARB)               \
    ENTRY(PFNWGLRELEASETEXIMAGEARBPROC, wglReleaseTexImageARB)         \
    ENTRY(PFNWGLSETPBUFFERATTRIBARBPROC, wglSetPbufferAttribARB)       \
    ENTRY(PFNWGLSWAPINTERVALEXTPROC, wglSwapIntervalEXT)               \
    ENTRY(PFNWGLGETSWAPINTERVALEXTPROC, wglGetSwapIntervalEXT)

#define EMBERS_DECLARE_ENTRY(type, name) extern EMBERS_ENTRY_VISIBILITY type name;
EMBERS_WGL_ENTRIES(EMBERS_DECLARE_ENTRY)
#undef EMBERS_DECLARE_ENTRY
