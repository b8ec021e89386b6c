#include "gl/platform/TransformFeedbackEmulation.h"
#include "gl/GlEntryPoints.h"

#include "gl/platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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
    PFNGLGETUNIFORMUIVPROC getUniformuiv = nullptr;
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
};

// Program names are reused after deletion, so entries go when their program is deleted.
std::map<GLuint, ProgramVaryings> programs;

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
    for (const std::string& name : names) {
        pointers.push_back(name.c_str());
    }
    backend.varyings(program, static_cast<GLsizei>(pointers.size()), pointers.data(), bufferMode);
}

// ---- Uniform values across a relink ----

enum class Base { Float, Int, Uint, Matrix, Unsupported };

struct UniformKind {
    GLenum type;
    Base base;
    int components;
    const char* setter;
};

const UniformKind uniformKinds[] = {
    {GL_FLOAT, Base::Float, 1, "glUniform1fv"},
    {GL_FLOAT_VEC2, Base::Float, 2, "glUniform2fv"},
    {GL_FLOAT_VEC3, Base::Float, 3, "glUniform3fv"},
    {GL_FLOAT_VEC4, Base::Float, 4, "glUniform4fv"},
    {GL_INT, Base::Int, 1, "glUniform1iv"},
    {GL_INT_VEC2, Base::Int, 2, "glUniform2iv"},
    {GL_INT_VEC3, Base::Int, 3, "glUniform3iv"},
    {GL_INT_VEC4, Base::Int, 4, "glUniform4iv"},
    {GL_BOOL, Base::Int, 1, "glUniform1iv"},
    {GL_BOOL_VEC2, Base::Int, 2, "glUniform2iv"},
    {GL_BOOL_VEC3, Base::Int, 3, "glUniform3iv"},
    {GL_BOOL_VEC4, Base::Int, 4, "glUniform4iv"},
    {GL_UNSIGNED_INT, Base::Uint, 1, "glUniform1uiv"},
    {GL_UNSIGNED_INT_VEC2, Base::Uint, 2, "glUniform2uiv"},
    {GL_UNSIGNED_INT_VEC3, Base::Uint, 3, "glUniform3uiv"},
    {GL_UNSIGNED_INT_VEC4, Base::Uint, 4, "glUniform4uiv"},
    {GL_FLOAT_MAT2, Base::Matrix, 4, "glUniformMatrix2fv"},
    {GL_FLOAT_MAT3, Base::Matrix, 9, "glUniformMatrix3fv"},
    {GL_FLOAT_MAT4, Base::Matrix, 16, "glUniformMatrix4fv"},
    {GL_FLOAT_MAT2x3, Base::Matrix, 6, "glUniformMatrix2x3fv"},
    {GL_FLOAT_MAT2x4, Base::Matrix, 8, "glUniformMatrix2x4fv"},
    {GL_FLOAT_MAT3x2, Base::Matrix, 6, "glUniformMatrix3x2fv"},
    {GL_FLOAT_MAT3x4, Base::Matrix, 12, "glUniformMatrix3x4fv"},
    {GL_FLOAT_MAT4x2, Base::Matrix, 8, "glUniformMatrix4x2fv"},
    {GL_FLOAT_MAT4x3, Base::Matrix, 12, "glUniformMatrix4x3fv"},
    {GL_DOUBLE, Base::Unsupported, 0, nullptr},
    {GL_DOUBLE_VEC2, Base::Unsupported, 0, nullptr},
    {GL_DOUBLE_VEC3, Base::Unsupported, 0, nullptr},
    {GL_DOUBLE_VEC4, Base::Unsupported, 0, nullptr},
    {GL_DOUBLE_MAT2, Base::Unsupported, 0, nullptr},
    {GL_DOUBLE_MAT3, Base::Unsupported, 0, nullptr},
    {GL_DOUBLE_MAT4, Base::Unsupported, 0, nullptr},
};

// Every other uniform type is a sampler or an image, whose value is a unit number.
const UniformKind samplerKind = {0, Base::Int, 1, "glUniform1iv"};

const UniformKind& kindOf(GLenum type) {
    for (const UniformKind& kind : uniformKinds) {
        if (kind.type == type) {
            return kind;
        }
    }
    return samplerKind;
}

struct SavedUniform {
    std::string name;
    const UniformKind* kind;
    union {
        GLfloat floats[16];
        GLint ints[16];
        GLuint uints[16];
    } value;
};

void readUniform(GLuint program, GLint location, SavedUniform& saved) {
    switch (saved.kind->base) {
        case Base::Float:
        case Base::Matrix:
            glGetUniformfv(program, location, saved.value.floats);
            break;
        case Base::Int:
            glGetUniformivARB(program, location, saved.value.ints);
            break;
        case Base::Uint:
            backend.getUniformuiv(program, location, saved.value.uints);
            break;
        case Base::Unsupported:
            break;
    }
}

void writeUniform(GLint location, const SavedUniform& saved) {
    const UniformKind& kind = *saved.kind;
    switch (kind.base) {
        case Base::Float:
            lookup<PFNGLUNIFORM1FVPROC>(kind.setter)(location, 1, saved.value.floats);
            break;
        case Base::Matrix:
            lookup<PFNGLUNIFORMMATRIX2FVPROC>(kind.setter)(location, 1, GL_FALSE,
                                                           saved.value.floats);
            break;
        case Base::Int:
            lookup<PFNGLUNIFORM1IVPROC>(kind.setter)(location, 1, saved.value.ints);
            break;
        case Base::Uint:
            lookup<PFNGLUNIFORM1UIVPROC>(kind.setter)(location, 1, saved.value.uints);
            break;
        case Base::Unsupported:
            break;
    }
}

// One entry per element of every active uniform outside blocks; built-ins are GL's own.
std::vector<SavedUniform> saveUniforms(GLuint program) {
    std::vector<SavedUniform> saved;
    GLint count = programInt(program, GL_ACTIVE_UNIFORMS);
    GLint maxLength = std::max(programInt(program, GL_ACTIVE_UNIFORM_MAX_LENGTH), 1);
    std::vector<GLchar> buffer(static_cast<size_t>(maxLength));
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniformARB(program, static_cast<GLuint>(i), maxLength, &length, &size, &type,
                              buffer.data());
        std::string name(buffer.data(), static_cast<size_t>(length));
        const UniformKind& kind = kindOf(type);
        if (name.compare(0, 3, "gl_") == 0 || kind.base == Base::Unsupported) {
            continue;
        }
        bool isArray = name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0;
        std::string base = isArray ? name.substr(0, name.size() - 3) : name;
        for (GLint element = 0; element < size; ++element) {
            SavedUniform uniform{};
            uniform.name = isArray ? base + "[" + std::to_string(element) + "]" : base;
            uniform.kind = &kind;
            GLint location = glGetUniformLocation(program, uniform.name.c_str());
            if (location < 0) {
                continue;
            }
            readUniform(program, location, uniform);
            saved.push_back(uniform);
        }
    }
    return saved;
}

void restoreUniforms(GLuint program, const std::vector<SavedUniform>& saved) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    for (const SavedUniform& uniform : saved) {
        GLint location = glGetUniformLocation(program, uniform.name.c_str());
        if (location >= 0) {
            writeUniform(location, uniform);
        }
    }
    glUseProgram(static_cast<GLuint>(current));
}

// ---- The NV entry points ----

void APIENTRY activeVarying(GLuint program, const GLchar* name) {
    ProgramVaryings& state = programs[program];
    if (std::find(state.marked.begin(), state.marked.end(), name) == state.marked.end()) {
        state.marked.emplace_back(name);
    }
}

// The caller's links capture every marked varying, which keeps them all alive; a later
// glTransformFeedbackVaryingsNV narrows the capture with a link of its own.
void linkProgram(GLuint program, void (*realLink)(GLuint)) {
    auto found = programs.find(program);
    if (found == programs.end()) {
        realLink(program);
        return;
    }
    ProgramVaryings& state = found->second;
    setCaptureList(program, state.marked, GL_INTERLEAVED_ATTRIBS);
    realLink(program);
    bool linked = programInt(program, GL_LINK_STATUS) != 0;
    state.locatable = linked ? state.marked : std::vector<std::string>();
    state.recorded.clear();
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
    auto found = programs.find(program);
    if (found == programs.end() || !isLocatable(found->second, name)) {
        return -1;
    }
    const std::vector<std::string>& marked = found->second.marked;
    return static_cast<GLint>(std::find(marked.begin(), marked.end(), name) - marked.begin());
}

void APIENTRY transformFeedbackVaryings(GLuint program, GLsizei count, const GLint* locations,
                                        GLenum bufferMode) {
    auto found = programs.find(program);
    if (found == programs.end() || count < 0) {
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
    std::vector<SavedUniform> uniforms = saveUniforms(program);
    setCaptureList(program, names, bufferMode);
    backend.linkProgram(program);
    restoreUniforms(program, uniforms);
    state.recorded.assign(locations, locations + count);
}

void APIENTRY getTransformFeedbackVarying(GLuint program, GLuint index, GLint* location) {
    auto found = programs.find(program);
    if (found == programs.end() || index >= found->second.recorded.size()) {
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
    programs.erase(program);
    backend.deleteProgram(program);
}

void APIENTRY deleteObject(GLhandleARB object) {
    programs.erase(object);
    backend.deleteObject(object);
}

int glMajorVersion() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    return version && std::sscanf(version, "%d", &major) == 1 ? major : 0;
}

bool driverHas(const char* extension) {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions) {
        return false;
    }
    size_t length = std::strlen(extension);
    for (const char* found = std::strstr(extensions, extension); found;
         found = std::strstr(found + length, extension)) {
        bool startsToken = found == extensions || found[-1] == ' ';
        bool endsToken = found[length] == '\0' || found[length] == ' ';
        if (startsToken && endsToken) {
            return true;
        }
    }
    return false;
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
    backend.getUniformuiv = lookup<PFNGLGETUNIFORMUIVPROC>(named("glGetUniformuiv").c_str());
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
