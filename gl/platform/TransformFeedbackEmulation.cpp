#include "gl/platform/TransformFeedbackEmulation.h"

#include "gl/GlEntryPoints.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gl/Extensions.h"
#include "gl/platform/Platform.h"
#include "gl/platform/UniformSnapshot.h"

// NV_transform_feedback works with varying locations that a program hands out after linking and
// lets the caller choose the captured varyings without relinking. OpenGL 3.0 (and
// EXT_transform_feedback) fix the captured varyings by name before the link instead. So:
// - glActiveVaryingNV remembers the name; the table's link entries are wrapped so that every
//   link of the caller captures all marked varyings, which keeps them alive;
// - a varying's location is its place in the list of names marked for that program;
// - glTransformFeedbackVaryingsNV turns locations back into names and relinks the program
//   itself, carrying the uniform values over the link.

namespace {

bool emulated = false;

// The newer transform-feedback entry points the emulation runs on.
struct Backend {
    PFNGLBEGINTRANSFORMFEEDBACKPROC begin = nullptr;
    PFNGLENDTRANSFORMFEEDBACKPROC end = nullptr;
    PFNGLTRANSFORMFEEDBACKVARYINGSPROC varyings = nullptr;
    PFNGLGETTRANSFORMFEEDBACKVARYINGPROC getVarying = nullptr;
    PFNGLBINDBUFFERRANGEPROC bindRange = nullptr;
    PFNGLBINDBUFFERBASEPROC bindBase = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLDELETEOBJECTARBPROC deleteObject = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLLINKPROGRAMARBPROC linkProgramArb = nullptr;
};

Backend backend;

struct ProgramVaryings {
    std::vector<std::string> marked;     // index = location
    std::vector<std::string> locatable;  // the marked names the caller's last link kept alive
    std::vector<GLint> recorded;         // locations given to glTransformFeedbackVaryingsNV
    std::vector<std::string> captured;   // what the program's current link captures, and how
    GLenum captureMode = GL_INTERLEAVED_ATTRIBS;
};

// Program names are reused after deletion, so entries go when their program is deleted. Never
// destroyed: programs held in static objects are deleted during exit, after this file's statics
// may have gone.
std::map<GLuint, ProgramVaryings>& programs() {
    static auto* byName = new std::map<GLuint, ProgramVaryings>;
    return *byName;
}

template <typename F>
F lookup(const char* name) {
    return reinterpret_cast<F>(getPlatformProcAddress(name));
}

// GL has no call that only raises an error; a negative varying count is always refused with
// GL_INVALID_VALUE, which is what NV_transform_feedback raises for bad indices and locations.
void raiseInvalidValue() {
    backend.varyings(0, -1, nullptr, GL_INTERLEAVED_ATTRIBS);
}

GLint programInt(GLuint program, GLenum name) {
    GLint value = 0;
    glGetProgramiv(program, name, &value);
    return value;
}

void setCaptureList(GLuint program, const std::vector<std::string>& names, GLenum bufferMode) {
    std::vector<const GLchar*> pointers;
    pointers.reserve(names.size());
    for (const std::string& name : names) {
        pointers.push_back(name.c_str());
    }
    backend.varyings(program, static_cast<GLsizei>(pointers.size()), pointers.data(), bufferMode);
}

void APIENTRY activeVarying(GLuint program, const GLchar* name) {
    ProgramVaryings& state = programs()[program];
    if (std::find(state.marked.begin(), state.marked.end(), name) == state.marked.end()) {
        state.marked.emplace_back(name);
    }
}

// The caller's links capture every marked varying, which keeps them all alive; a later
// glTransformFeedbackVaryingsNV narrows the capture with a link of its own.
void linkProgram(GLuint program, void (*realLink)(GLuint)) {
    auto found = programs().find(program);
    if (found == programs().end()) {
        realLink(program);
        return;
    }
    ProgramVaryings& state = found->second;
    setCaptureList(program, state.marked, GL_INTERLEAVED_ATTRIBS);
    realLink(program);
    bool linked = programInt(program, GL_LINK_STATUS) != 0;
    state.locatable = linked ? state.marked : std::vector<std::string>();
    state.recorded.clear();
    state.captured = state.marked;
    state.captureMode = GL_INTERLEAVED_ATTRIBS;
}

void APIENTRY linkProgramCore(GLuint program) {
    linkProgram(program, [](GLuint name) { backend.linkProgram(name); });
}

void APIENTRY linkProgramArb(GLhandleARB program) {
    linkProgram(program, [](GLuint name) { backend.linkProgramArb(name); });
}

bool isLocatable(const ProgramVaryings& state, const std::string& name) {
    return std::find(state.locatable.begin(), state.locatable.end(), name) != state.locatable.end();
}

GLint APIENTRY getVaryingLocation(GLuint program, const GLchar* name) {
    auto found = programs().find(program);
    if (found == programs().end() || !isLocatable(found->second, name)) {
        return -1;
    }
    const std::vector<std::string>& marked = found->second.marked;
    return static_cast<GLint>(std::find(marked.begin(), marked.end(), name) - marked.begin());
}

bool capturesAsAsked(GLuint program, const std::vector<std::string>& names, GLenum mode) {
    return programInt(program, GL_LINK_STATUS) != 0 &&
           programInt(program, GL_TRANSFORM_FEEDBACK_VARYINGS) ==
               static_cast<GLint>(names.size()) &&
           programInt(program, GL_TRANSFORM_FEEDBACK_BUFFER_MODE) == static_cast<GLint>(mode);
}

// NV refuses a capture it cannot make and leaves the program as it was. GL may refuse the list
// (a bad mode, too many separate buffers) and link with the old one, or take it and fail the
// link (a varying too large for one buffer): either way the program goes back to what it
// captured before.
bool relinkCapturing(GLuint program, ProgramVaryings& state, const std::vector<std::string>& names,
                     GLenum mode) {
    setCaptureList(program, names, mode);
    backend.linkProgram(program);
    if (capturesAsAsked(program, names, mode)) {
        state.captured = names;
        state.captureMode = mode;
        return true;
    }
    setCaptureList(program, state.captured, state.captureMode);
    backend.linkProgram(program);
    return false;
}

void APIENTRY transformFeedbackVaryings(GLuint program, GLsizei count, const GLint* locations,
                                        GLenum bufferMode) {
    auto found = programs().find(program);
    if (found == programs().end() || count < 0) {
        raiseInvalidValue();
        return;
    }
    ProgramVaryings& state = found->second;
    std::vector<std::string> names;
    for (GLsizei i = 0; i < count; ++i) {
        GLint location = locations[i];
        if (location < 0 || static_cast<size_t>(location) >= state.marked.size() ||
            !isLocatable(state, state.marked[location])) {
            raiseInvalidValue();
            return;
        }
        names.push_back(state.marked[location]);
    }
    UniformSnapshot uniforms = UniformSnapshot::take(program);
    bool taken = relinkCapturing(program, state, names, bufferMode);
    uniforms.restore(program);
    if (!taken) {
        raiseInvalidValue();
        return;
    }
    state.recorded.assign(locations, locations + count);
}

void APIENTRY getTransformFeedbackVarying(GLuint program, GLuint index, GLint* location) {
    auto found = programs().find(program);
    if (found == programs().end() || index >= found->second.recorded.size()) {
        raiseInvalidValue();
        return;
    }
    *location = found->second.recorded[index];
}

void APIENTRY getActiveVarying(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,
                               GLsizei* size, GLenum* type, GLchar* name) {
    backend.getVarying(program, index, bufSize, length, size, type, name);
}

// NV binds from the offset to the end of the buffer; the newer calls want the size spelled out.
void APIENTRY bindBufferOffset(GLenum target, GLuint index, GLuint buffer, GLintptr offset) {
    if (buffer == 0) {
        backend.bindBase(target, index, 0);
        return;
    }
    GLint size = 0;
    glBindBufferARB(target, buffer);
    glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
    backend.bindRange(target, index, buffer, offset, static_cast<GLsizeiptr>(size) - offset);
}

// Capturing fixed-function results has no counterpart in the newer transform feedback, which
// always records a program's outputs; the request is refused as NV refuses bad attributes.
void APIENTRY transformFeedbackAttribs(GLsizei count, const GLint* attribs, GLenum bufferMode) {
    raiseInvalidValue();
}

void APIENTRY deleteProgram(GLuint program) {
    programs().erase(program);
    backend.deleteProgram(program);
}

void APIENTRY deleteObject(GLhandleARB object) {
    programs().erase(object);
    backend.deleteObject(object);
}

int glMajorVersion() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    return version && std::sscanf(version, "%d", &major) == 1 ? major : 0;
}

// The driver's own string: the platform list would name the emulation itself.
bool driverHas(const char* extension) {
    return findExtension(extension, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

// Loads the newer entry points, by their core names or with the EXT suffix.
bool loadBackend(bool core) {
    const char* suffix = core ? "" : "EXT";
    auto named = [suffix](const char* name) { return std::string(name) + suffix; };
    backend.begin =
        lookup<PFNGLBEGINTRANSFORMFEEDBACKPROC>(named("glBeginTransformFeedback").c_str());
    backend.end = lookup<PFNGLENDTRANSFORMFEEDBACKPROC>(named("glEndTransformFeedback").c_str());
    backend.varyings =
        lookup<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>(named("glTransformFeedbackVaryings").c_str());
    backend.getVarying = lookup<PFNGLGETTRANSFORMFEEDBACKVARYINGPROC>(
        named("glGetTransformFeedbackVarying").c_str());
    backend.bindRange = lookup<PFNGLBINDBUFFERRANGEPROC>(named("glBindBufferRange").c_str());
    backend.bindBase = lookup<PFNGLBINDBUFFERBASEPROC>(named("glBindBufferBase").c_str());
    backend.deleteProgram = glDeleteProgram;
    backend.deleteObject = glDeleteObjectARB;
    backend.linkProgram = glLinkProgram;
    backend.linkProgramArb = glLinkProgramARB;
    return backend.begin && backend.end && backend.varyings && backend.getVarying &&
           backend.bindRange && backend.bindBase && backend.deleteProgram && backend.deleteObject &&
           backend.linkProgram && backend.linkProgramArb;
}

void clearNvEntries() {
    glBeginTransformFeedbackNV = nullptr;
    glEndTransformFeedbackNV = nullptr;
    glTransformFeedbackAttribsNV = nullptr;
    glBindBufferRangeNV = nullptr;
    glBindBufferOffsetNV = nullptr;
    glBindBufferBaseNV = nullptr;
    glTransformFeedbackVaryingsNV = nullptr;
    glActiveVaryingNV = nullptr;
    glGetVaryingLocationNV = nullptr;
    glGetActiveVaryingNV = nullptr;
    glGetTransformFeedbackVaryingNV = nullptr;
}

void installNvEntries() {
    glBeginTransformFeedbackNV = backend.begin;
    glEndTransformFeedbackNV = backend.end;
    glTransformFeedbackAttribsNV = transformFeedbackAttribs;
    glBindBufferRangeNV = backend.bindRange;
    glBindBufferOffsetNV = bindBufferOffset;
    glBindBufferBaseNV = backend.bindBase;
    glTransformFeedbackVaryingsNV = transformFeedbackVaryings;
    glActiveVaryingNV = activeVarying;
    glGetVaryingLocationNV = getVaryingLocation;
    glGetActiveVaryingNV = getActiveVarying;
    glGetTransformFeedbackVaryingNV = getTransformFeedbackVarying;
    glDeleteProgram = deleteProgram;
    glDeleteObjectARB = deleteObject;
    glLinkProgram = linkProgramCore;
    glLinkProgramARB = linkProgramArb;
}

}  // namespace

void installTransformFeedbackEmulation() {
    if (driverHas("GL_NV_transform_feedback")) {
        return;
    }
    bool core = glMajorVersion() >= 3;
    if ((core || driverHas("GL_EXT_transform_feedback")) && loadBackend(core)) {
        installNvEntries();
        emulated = true;
        return;
    }
    clearNvEntries();
}

bool transformFeedbackEmulated() {
    return emulated;
}
