/*
 * Copies a program's uniform values out of GL and writes them back once the program has been
 * linked again. take() walks the active uniforms, picks a table row by GL type, and reads one
 * value per array element into a list of name, row and value. restore() goes through that list,
 * looks up each name again and calls the setter its row names. Both need a current context, and
 * take() has to run before the link, because the link wipes the values it reads.
 */
#include "gl/platform/UniformSnapshot.h"

#include <algorithm>
#include <string>

#include "gl/platform/Platform.h"

namespace {

// Entry points looked up by their core name, or with the EXT suffix of EXT_gpu_shader4.
template <typename F>
F lookup(const char* name) {
    GlProc proc = getPlatformProcAddress(name);
    if (!proc) {
        proc = getPlatformProcAddress((std::string(name) + "EXT").c_str());
    }
    return reinterpret_cast<F>(proc);
}

GLint programInt(GLuint program, GLenum name) {
    GLint value = 0;
    glGetProgramiv(program, name, &value);
    return value;
}

// Decides which getter, which setter signature and which member of SavedUniform::value go
// together. matrix shares the floats with floatingPoint but is kept apart because its setters take
// an extra transpose argument.
enum class Base { floatingPoint, signedInteger, unsignedInteger, matrix, unsupported };

struct UniformKind {
    GLenum type;
    Base base;
    // Null only in the unsupported rows, which take() skips, so writeUniform() never looks up a
    // null name.
    const char* setter;
};

// Bools travel as ints: GL reads them back as 0 or 1 and takes any nonzero int as true. The double
// types are listed, though not saved, so that kindOf() does not fall through to the sampler row
// for them.
const UniformKind uniformKinds[] = {
    {GL_FLOAT, Base::floatingPoint, "glUniform1fv"},
    {GL_FLOAT_VEC2, Base::floatingPoint, "glUniform2fv"},
    {GL_FLOAT_VEC3, Base::floatingPoint, "glUniform3fv"},
    {GL_FLOAT_VEC4, Base::floatingPoint, "glUniform4fv"},
    {GL_INT, Base::signedInteger, "glUniform1iv"},
    {GL_INT_VEC2, Base::signedInteger, "glUniform2iv"},
    {GL_INT_VEC3, Base::signedInteger, "glUniform3iv"},
    {GL_INT_VEC4, Base::signedInteger, "glUniform4iv"},
    {GL_BOOL, Base::signedInteger, "glUniform1iv"},
    {GL_BOOL_VEC2, Base::signedInteger, "glUniform2iv"},
    {GL_BOOL_VEC3, Base::signedInteger, "glUniform3iv"},
    {GL_BOOL_VEC4, Base::signedInteger, "glUniform4iv"},
    {GL_UNSIGNED_INT, Base::unsignedInteger, "glUniform1uiv"},
    {GL_UNSIGNED_INT_VEC2, Base::unsignedInteger, "glUniform2uiv"},
    {GL_UNSIGNED_INT_VEC3, Base::unsignedInteger, "glUniform3uiv"},
    {GL_UNSIGNED_INT_VEC4, Base::unsignedInteger, "glUniform4uiv"},
    {GL_FLOAT_MAT2, Base::matrix, "glUniformMatrix2fv"},
    {GL_FLOAT_MAT3, Base::matrix, "glUniformMatrix3fv"},
    {GL_FLOAT_MAT4, Base::matrix, "glUniformMatrix4fv"},
    {GL_FLOAT_MAT2x3, Base::matrix, "glUniformMatrix2x3fv"},
    {GL_FLOAT_MAT2x4, Base::matrix, "glUniformMatrix2x4fv"},
    {GL_FLOAT_MAT3x2, Base::matrix, "glUniformMatrix3x2fv"},
    {GL_FLOAT_MAT3x4, Base::matrix, "glUniformMatrix3x4fv"},
    {GL_FLOAT_MAT4x2, Base::matrix, "glUniformMatrix4x2fv"},
    {GL_FLOAT_MAT4x3, Base::matrix, "glUniformMatrix4x3fv"},
    {GL_DOUBLE, Base::unsupported, nullptr},
    {GL_DOUBLE_VEC2, Base::unsupported, nullptr},
    {GL_DOUBLE_VEC3, Base::unsupported, nullptr},
    {GL_DOUBLE_VEC4, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT2, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT3, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT4, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT2x3, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT2x4, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT3x2, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT3x4, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT4x2, Base::unsupported, nullptr},
    {GL_DOUBLE_MAT4x3, Base::unsupported, nullptr},
};

// Every other uniform type is a sampler or an image, whose value is a unit number.
const UniformKind samplerKind = {0, Base::signedInteger, "glUniform1iv"};

// Returns a reference into static storage, which is why SavedUniform can hold a plain pointer to
// its row.
const UniformKind& kindOf(GLenum type) {
    for (const UniformKind& kind : uniformKinds) {
        if (kind.type == type) {
            return kind;
        }
    }
    return samplerKind;
}

}  // namespace

// Stands outside the unnamed namespace because the header declares it at global scope as the
// snapshot's element type.
struct SavedUniform {
    std::string name;
    const UniformKind* kind;
    // Sixteen components fit the largest kind, a 4x4 matrix; smaller ones fill only the front, a
    // mat2x3 the first 6. kind->base tells which member was written.
    union {
        GLfloat floats[16];
        GLint ints[16];
        GLuint uints[16];
    } value;
};

namespace {

void readUniform(GLuint program, GLint location, SavedUniform& saved) {
    switch (saved.kind->base) {
        case Base::floatingPoint:
        case Base::matrix:
            glGetUniformfv(program, location, saved.value.floats);
            break;
        case Base::signedInteger:
            glGetUniformivARB(program, location, saved.value.ints);
            break;
        case Base::unsignedInteger:
            // Looked up only when an unsigned uniform turns up, so a driver without unsigned
            // uniforms never needs this entry point.
            lookup<PFNGLGETUNIFORMUIVPROC>("glGetUniformuiv")(program, location, saved.value.uints);
            break;
        case Base::unsupported:
            break;
    }
}

// The setters have no program argument and act on the current program, so restore() makes the
// right one current first.
void writeUniform(GLint location, const SavedUniform& saved) {
    const UniformKind& kind = *saved.kind;
    switch (kind.base) {
        case Base::floatingPoint:
            // The setters for one to four components share one signature, so the 1fv type serves
            // them all and the name alone picks the width: glUniform3fv with a count of 1 reads
            // floats[0] to floats[2].
            lookup<PFNGLUNIFORM1FVPROC>(kind.setter)(location, 1, saved.value.floats);
            break;
        case Base::matrix:
            // GL_FALSE because glGetUniformfv returned the matrix in column order, the order GL
            // expects without transposing.
            lookup<PFNGLUNIFORMMATRIX2FVPROC>(kind.setter)(location, 1, GL_FALSE,
                                                           saved.value.floats);
            break;
        case Base::signedInteger:
            lookup<PFNGLUNIFORM1IVPROC>(kind.setter)(location, 1, saved.value.ints);
            break;
        case Base::unsignedInteger:
            lookup<PFNGLUNIFORM1UIVPROC>(kind.setter)(location, 1, saved.value.uints);
            break;
        case Base::unsupported:
            break;
    }
}

}  // namespace

// Defaulted here rather than in the header, since the vector's members need SavedUniform to be a
// complete type.
UniformSnapshot::UniformSnapshot() = default;
UniformSnapshot::UniformSnapshot(UniformSnapshot&&) noexcept = default;
UniformSnapshot::~UniformSnapshot() = default;

// One entry per element of every active uniform outside blocks; built-ins are GL's own.
UniformSnapshot UniformSnapshot::take(GLuint program) {
    UniformSnapshot snapshot;
    std::vector<SavedUniform>& saved = snapshot.uniforms;
    GLint count = programInt(program, GL_ACTIVE_UNIFORMS);
    // The reported maximum counts the terminating null. At least 1 keeps the buffer non-empty for
    // a program without uniforms.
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
        if (name.compare(0, 3, "gl_") == 0 || kind.base == Base::unsupported) {
            continue;
        }
        // GL lists an array once, as its first element. "lights[1].colors[0]" with size 3 is saved
        // as "lights[1].colors[0]", "[1]" and "[2]"; only the last index is replaced, so the
        // struct index stays.
        bool isArray = name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0;
        std::string base = isArray ? name.substr(0, name.size() - 3) : name;
        for (GLint element = 0; element < size; ++element) {
            SavedUniform uniform{};
            uniform.name = isArray ? base + "[" + std::to_string(element) + "]" : base;
            uniform.kind = &kind;
            GLint location = glGetUniformLocation(program, uniform.name.c_str());
            // Members of uniform blocks have no location; their values live in buffers, which a
            // link does not touch.
            if (location < 0) {
                continue;
            }
            readUniform(program, location, uniform);
            saved.push_back(uniform);
        }
    }
    return snapshot;
}

void UniformSnapshot::restore(GLuint program) const {
    // After a failed link glUseProgram would refuse the program, and the writes below would land
    // in whichever program was current.
    if (programInt(program, GL_LINK_STATUS) == 0) {
        return;
    }
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    for (const SavedUniform& uniform : uniforms) {
        // Locations from before the link may no longer hold, and a uniform the new link optimised
        // away gives -1 and is dropped.
        GLint location = glGetUniformLocation(program, uniform.name.c_str());
        if (location >= 0) {
            writeUniform(location, uniform);
        }
    }
    glUseProgram(static_cast<GLuint>(current));
}
