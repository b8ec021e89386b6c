/*
 * Fills the table of GL and WGL function pointers and answers which extensions the current context
 * offers. The first load walks the GL table, then the WGL table, then lets the platform layer put
 * in its own entries; a flag shared by the callers makes later loads skip that work. Extension
 * queries trigger the load themselves, then search the driver's string before the platform's list.
 * The requirement check and the capability printout are built on that query.
 */
#include "gl/Extensions.h"

#include "gl/GlEntryPoints.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/GlEntryPointTable.h"
#include "gl/platform/Platform.h"
#include "resources/Errors.h"
#include "textures/gl/TextureUpload.h"

namespace {

bool entryPointsLoaded = false;

// Where the WGL groups sit in the WGL table, and the extension that must be named for each.
struct WglGroup {
    const char* extension;
    size_t first;
    size_t count;
};

// Positions follow the order of EMBERS_WGL_ENTRIES, so reordering that list means changing these
// numbers. Entry 0 is the query function, resolved separately; the groups then run 1 to 5, 6, 7 to
// 9 and 10 to 11, which covers all 12 entries.
const WglGroup wglGroups[] = {
    {"WGL_ARB_pbuffer", 1, 5},
    {"WGL_ARB_pixel_format", 6, 1},
    {"WGL_ARB_render_texture", 7, 3},
    {"WGL_EXT_swap_control", 10, 2},
};

// Stores the lookup result even when it is null, so an entry the platform lacks reads as null.
void resolve(const GlEntryPoint& entry) {
    entry.store(getPlatformProcAddress(entry.name));
}

const char* platformExtensions() {
    return getPlatformExtensions(getCurrentPlatformDevice());
}

const char* glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

void loadGlEntryPoints() {
    // The start-up call of every GL program, so its textures upload through GL from here on.
    installGlTextureUploader();
    // Tested after the uploader call, so a repeated call still installs the uploader but skips the
    // lookups.
    if (entryPointsLoaded) {
        return;
    }
    GlEntryPointTable table = glEntryPointTable();
    for (size_t i = 0; i < table.count; ++i) {
        resolve(table.entries[i]);
    }
    loadWglEntryPoints();
    // Has to come after the loop above, which would overwrite the platform's own entries with the
    // driver's lookup results.
    installPlatformEntryPoints();
    entryPointsLoaded = true;
}

bool loadWglEntryPoints() {
    GlEntryPointTable table = wglEntryPointTable();
    // Under GLX the lookup refuses wgl names, so this stays null and the function returns false
    // with the other WGL entries untouched.
    resolve(table.entries[0]);
    if (!wglGetExtensionsStringARB) {
        return false;
    }
    const char* extensions =
        wglGetExtensionsStringARB(static_cast<WglDc>(getCurrentPlatformDevice()));
    if (!extensions) {
        return false;
    }
    for (const WglGroup& group : wglGroups) {
        if (std::strstr(extensions, group.extension)) {
            for (size_t i = group.first; i < group.first + group.count; ++i) {
                resolve(table.entries[i]);
            }
        }
    }
    return true;
}

bool findExtension(const char* name, const char* extensions) {
    // An empty name would be found at every position without the search ever moving on.
    if (!extensions || !name || !*name) {
        return false;
    }
    size_t length = std::strlen(name);
    // Looking for "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture", the first hit is followed
    // by '3' and rejected; the search resumes 14 characters on, and the second hit ends the text
    // and counts.
    for (const char* found = std::strstr(extensions, name); found;
         found = std::strstr(found + length, name)) {
        // isspace is undefined for negative values, which a plain char may hold.
        unsigned char after = static_cast<unsigned char>(found[length]);
        if (after == '\0' || std::isspace(after)) {
            return true;
        }
    }
    return false;
}

bool hasGlExtension(const char* name) {
    loadGlEntryPoints();
    if (findExtension(name, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)))) {
        return true;
    }
    // Extensions that the platform layer emulates are found here, since the driver's own string
    // does not gain them.
    return findExtension(name, platformExtensions());
}

const char* getGlExtensions() {
    loadGlEntryPoints();
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

const char* getWglExtensions() {
    loadGlEntryPoints();
    const char* extensions = platformExtensions();
    return extensions ? extensions : "";
}

void requireGlExtensions(const char* list) {
    // strtok writes into the text it splits.
    char* copy = strdup(list);
    for (char* token = std::strtok(copy, " ,;\t"); token; token = std::strtok(nullptr, " ,;\t")) {
        if (!hasGlExtension(token)) {
            // token points into copy, so the message is written before the free.
            logMessage(LogStream::error, "Error - extension %s not supported.\n", token);
            std::free(copy);
            std::exit(1);
        }
    }
    std::free(copy);
}

void printGlInfo() {
    const char* vendor = glString(GL_VENDOR);
    const char* renderer = glString(GL_RENDERER);
    const char* version = glString(GL_VERSION);
    logMessage(LogStream::output, "Graphics card and driver information:\n");
    logMessage(LogStream::output, "Vendor:   %s\nRenderer: %s\nVersion:  %s\n", vendor, renderer,
               version);
    if (hasGlExtension("GL_ARB_multitexture")) {
        // Starts at 0 because a failed query leaves the variable unwritten.
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        logMessage(LogStream::output, "ARB_multitexture supported.\nMax texture units %d.\n",
                   units);
    }
    if (hasGlExtension("GL_NV_register_combiners")) {
        GLint combiners = 0;
        glGetIntegerv(GL_MAX_GENERAL_COMBINERS_NV, &combiners);
        logMessage(LogStream::output,
                   "NV_register_combiners supported.\nMax general combiners %d.\n", combiners);
    }
    if (hasGlExtension("GL_ARB_vertex_buffer_object")) {
        logMessage(LogStream::output, "VBO supported.\n");
    }
    if (hasGlExtension("GL_NV_occlusion_query")) {
        logMessage(LogStream::output, "NV_occlusion_query extension supported.\n");
    }
    if (hasGlExtension("GL_SGIS_generate_mipmap")) {
        logMessage(LogStream::output, "GL_SGIS_generate_mipmap extension supported.\n");
    }
    if (hasGlExtension("GL_ARB_vertex_program")) {
        logMessage(LogStream::output, "GL_ARB_vertex_program extension supported.\n");
    }
}
