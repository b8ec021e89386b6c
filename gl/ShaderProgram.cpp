/*
 * Builds a GLSL program from shader files or loaded bytes and gives access to its uniforms and
 * attributes. loadProgram reads the files and passes them to loadProgramFromData, which compiles
 * and attaches each stage and ends in relink. Every step adds to the shared log, and checkGlError
 * keeps the text of the latest GL error it met. The entry points must be loaded beforehand, which
 * isSupported does through hasGlExtension. Uniform setters write to the program in use, so call
 * bind before them.
 */
#include "gl/ShaderProgram.h"

#include <GL/glu.h>

#include <cstdlib>

#include "gl/Extensions.h"
#include "resources/FileData.h"
#include "resources/Resources.h"

namespace {

// Logs up to this size are read without a heap allocation.
constexpr GLint fixedLogSize = 2048;

// Appends the info log that getLog gives for object, once its length is known.
template <typename GetInfoLog>
bool appendInfoLog(GetInfoLog getInfoLog, GLuint object, GLint length, std::string& log) {
    // Expects length to be at least 1, which both callers check; otherwise the write to
    // buffer[length - 1] would fall outside the buffer. A length of 2048 still fits the fixed
    // array, 2049 goes to the heap.
    char fixed[fixedLogSize];
    char* buffer = fixed;
    if (length > fixedLogSize) {
        buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
        if (!buffer) {
            return false;
        }
    }
    GLsizei written = 0;
    getInfoLog(object, length, &written, buffer);
    // GL's reported length includes the terminating zero, so this is the last byte of the log;
    // setting it guarantees that the append stops inside the buffer.
    buffer[length - 1] = '\0';
    log += buffer;
    if (buffer != fixed) {
        std::free(buffer);
    }
    return true;
}

int getInteger(GLenum name) {
    // Stays 0 when GL rejects the name, since a failed query writes nothing.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

ShaderProgram::ShaderProgram() = default;

// Needs a current GL context if any shader or program was created.
ShaderProgram::~ShaderProgram() {
    clear();
}

void ShaderProgram::clear() {
    // GL ignores name 0; skipping it keeps a program that never loaded from calling into a table
    // that may never have been filled, as in a static object destroyed at exit.
    if (program != 0 || vertexShader != 0 || fragmentShader != 0 || geometryShader != 0) {
        deleteGlObjects();
    }
    // The log and the last GL error text are left as they are, so they can still be read after
    // clearing.
    ok = false;
}

void ShaderProgram::deleteGlObjects() {
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glDeleteShader(geometryShader);
    // Zeroed names make a second clear skip GL and make loadProgramFromData create a new program.
    program = vertexShader = fragmentShader = geometryShader = 0;
}

// Gives a source the caller must delete, or null after adding the reason to the log. A file that
// opens but is empty or failed to load is deleted here and counts as an error.
FileData* ShaderProgram::loadSource(const char* fileName, const std::string& stage) {
    if (fileName == nullptr) {
        log += "No " + stage + " shader file name (" + stage + "FileName is null)\n";
        return nullptr;
    }
    FileData* source = loadResource(fileName);
    if (!source) {
        log += "Cannot open \"";
        log += fileName;
        log += "\"";
        return nullptr;
    }
    if (!source->isOk() || source->isEmpty()) {
        log += "Error loading " + stage + " shader";
        delete source;
        return nullptr;
    }
    return source;
}

bool ShaderProgram::loadProgram(const char* vertexFileName, const char* fragmentFileName,
                                const char* geometryFileName) {
    ok = false;
    FileData* vertex = loadSource(vertexFileName, "vertex");
    FileData* fragment = loadSource(fragmentFileName, "fragment");
    // Only the geometry stage is optional.
    FileData* geometry = geometryFileName ? loadSource(geometryFileName, "geometry") : nullptr;
    // Runs even with a source missing, so that the log shows what else compiles.
    bool result = loadProgramFromData(vertex, fragment, geometry);
    // A missing vertex or fragment source fails the load even if the remaining stages linked;
    // geometry counts as missing only when a name was given for it.
    if (!vertex || !fragment || (geometryFileName && !geometry)) {
        result = false;
    }
    delete vertex;
    delete fragment;
    delete geometry;
    return result;
}

// The new name goes straight into the caller's member, so clear can delete the shader even when
// compiling fails. The message is logged first and so stands above the compiler's own output; only
// a compiled shader is attached.
bool ShaderProgram::createShader(GLenum type, const char* message, FileData* source,
                                 GLuint& shader) {
    shader = glCreateShader(type);
    log += message;
    if (!compileShader(shader, source)) {
        return false;
    }
    glAttachShader(program, shader);
    return true;
}

// Null sources are skipped, and the first stage that fails ends the load before linking. The
// sources stay the caller's to delete.
bool ShaderProgram::loadProgramFromData(FileData* vertex, FileData* fragment, FileData* geometry) {
    ok = false;
    if (program == 0) {
        program = glCreateProgram();
    }
    // glGetError also reports an error still pending from earlier GL calls, so such an error ends
    // the load here too.
    if (!checkGlError()) {
        return false;
    }
    if (vertex &&
        !createShader(GL_VERTEX_SHADER, "Loading vertex shader\n", vertex, vertexShader)) {
        return false;
    }
    if (fragment &&
        !createShader(GL_FRAGMENT_SHADER, "Loading fragment shader\n", fragment, fragmentShader)) {
        return false;
    }
    if (geometry && !createShader(GL_GEOMETRY_SHADER_EXT, "Loading geometry shader\n", geometry,
                                  geometryShader)) {
        return false;
    }
    return relink();
}

bool ShaderProgram::compileShader(GLuint shader, FileData* source) {
    // Handed over with its length straight from the file bytes: no copy, no terminating zero.
    const GLchar* text = reinterpret_cast<const GLchar*>(source->pointerAt(0));
    GLint length = source->getLength();
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    // Catches misuse of the API only. Faulty shader source raises no GL error; it shows in the
    // compile status read next.
    if (!checkGlError()) {
        return false;
    }
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Read on success as well, so compiler warnings reach the log.
    loadShaderLog(shader);
    return status != 0;
}

// Besides ending a load, this puts into effect attribute bindings and active varyings set since
// the last link. A successful link resets uniforms to their initial values and may move their
// locations, so fetch and set them again afterwards.
bool ShaderProgram::relink() {
    log += "Linking programs\n";
    glLinkProgram(program);
    if (!checkGlError()) {
        return false;
    }
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    loadProgramLog(program);
    if (status == 0) {
        return false;
    }
    // Reached only once the link status has passed.
    ok = true;
    return true;
}

// Takes effect at the next link, so follow it with relink.
void ShaderProgram::addActiveVarying(const std::string& name) {
    glActiveVaryingNV(program, name.c_str());
}

// glGetError clears the error it returns, so each one is seen once. On success glError keeps its
// earlier text.
bool ShaderProgram::checkGlError() {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return true;
    }
    // GLU knows no text for the codes newer than it (a lost context among them) and gives null.
    const GLubyte* text = gluErrorString(error);
    glError = text != nullptr ? reinterpret_cast<const char*>(text) : "unknown GL error";
    return false;
}

void ShaderProgram::loadShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 means there is no log, and nothing is added.
    if (!checkGlError() || length < 1) {
        return;
    }
    if (!appendInfoLog(glGetShaderInfoLog, shader, length, log)) {
        // Replaces everything logged so far instead of adding to it.
        log = "ERROR: Could not allocate log buffer";
    }
}

void ShaderProgram::loadProgramLog(GLuint object) {
    GLint length = 0;
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    if (!checkGlError() || length < 1) {
        return;
    }
    if (!appendInfoLog(glGetProgramInfoLog, object, length, log)) {
        log = "ERROR: Could not allocate log buffer";
    }
}

// The glUniform calls act on the program in use, while location lookups name this program
// explicitly. Setting a uniform with another program bound would therefore write to that one.
void ShaderProgram::bind() {
    glUseProgram(program);
}

void ShaderProgram::unbind() {
    glUseProgram(0);
}

// False when the linked program has no active uniform of this name, which includes one the
// compiler dropped because no shader output depends on it.
bool ShaderProgram::setUniformVector(const char* name, const Vector4& v) {
    int location = glGetUniformLocation(program, name);
    if (location < 0) {
        return false;
    }
    glUniform4fvARB(location, 1, v);
    return true;
}

// Reports true without checking; GL silently ignores location -1 and raises an error for other
// invalid ones.
bool ShaderProgram::setUniformVector(int location, const Vector4& v) {
    glUniform4fv(location, 1, v);
    return true;
}

bool ShaderProgram::setUniformVector(const char* name, const Vector3& v) {
    int location = glGetUniformLocation(program, name);
    if (location < 0) {
        return false;
    }
    glUniform3fvARB(location, 1, v);
    return true;
}

bool ShaderProgram::setUniformVector(int location, const Vector3& v) {
    glUniform3fv(location, 1, v);
    return true;
}

bool ShaderProgram::setUniformVector(const char* name, const Vector2& v) {
    int location = glGetUniformLocation(program, name);
    // The location is tested first, so a missing name makes no GL call beyond the lookup.
    return location >= 0 && setUniformVector(location, v);
}

bool ShaderProgram::setUniformVector(int location, const Vector2& v) {
    glUniform2fv(location, 1, v);
    return true;
}

bool ShaderProgram::setUniformFloat(const char* name, float value) {
    int location = glGetUniformLocation(program, name);
    return location >= 0 && setUniformFloat(location, value);
}

bool ShaderProgram::setUniformFloat(int location, float value) {
    glUniform1f(location, value);
    return true;
}

bool ShaderProgram::setUniformInt(const char* name, int value) {
    int location = glGetUniformLocation(program, name);
    return location >= 0 && setUniformInt(location, value);
}

bool ShaderProgram::setUniformInt(int location, int value) {
    glUniform1i(location, value);
    return true;
}

bool ShaderProgram::setUniformMatrix(const char* name, const Matrix4& m) {
    // Row 0's address is also the address of all 16 floats, as the rows lie one after another.
    return setUniformMatrix(name, m[0]);
}

bool ShaderProgram::setUniformMatrix(const char* name, const float* m) {
    int location = glGetUniformLocation(program, name);
    if (location < 0) {
        return false;
    }
    // With GL_FALSE GL reads the floats column by column, so each stored row becomes a GLSL
    // column. For example m[3][0] of a Matrix4 is float 3 * 4 + 0 = 12, the first component of the
    // fourth column.
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
    return true;
}

bool ShaderProgram::setUniformMatrix(const char* name, const Matrix3& m) {
    int location = glGetUniformLocation(program, name);
    if (location < 0) {
        return false;
    }
    glUniformMatrix3fv(location, 1, GL_FALSE, m[0]);
    return true;
}

int ShaderProgram::locForUniformName(const char* name) {
    return glGetUniformLocation(program, name);
}

// An unknown name gives zeros, which cannot be told apart from a uniform that holds zeros. It
// reads from this program whether or not it is bound.
Vector4 ShaderProgram::getUniformVector(const char* name) {
    Vector4 v(0, 0, 0, 0);
    int location = glGetUniformLocation(program, name);
    if (location >= 0) {
        // GL writes as many floats as the uniform has components: a vec2 leaves the last two at 0,
        // and anything larger than a vec4 would not fit in v.
        glGetUniformfv(program, location, v);
    }
    return v;
}

bool ShaderProgram::setTexture(const char* name, int unit) {
    int location = glGetUniformLocation(program, name);
    if (location == -1) {
        return false;
    }
    // A sampler takes the unit's index, 0 for GL_TEXTURE0, not the enum value.
    glUniform1i(location, unit);
    return true;
}

bool ShaderProgram::setTexture(int location, int unit) {
    // Unlike the setUniform overloads by location, this one reports a negative location as false.
    if (location < 0) {
        return false;
    }
    glUniform1i(location, unit);
    return true;
}

// The binding counts from the next link on, so call relink after it. The result is true even if no
// shader uses the name.
bool ShaderProgram::bindAttribTo(int index, const char* name) {
    glBindAttribLocationARB(program, index, name);
    return true;
}

bool ShaderProgram::setAttribute(const char* name, const Vector4& v) {
    int index = glGetAttribLocation(program, name);
    return index >= 0 && setAttribute(index, v);
}

// Sets the context's current value for this index, which is used while no vertex array is enabled
// for it. It is not stored in the program, so other programs reading the same index see it too.
bool ShaderProgram::setAttribute(int index, const Vector4& v) {
    glVertexAttrib4fv(index, v);
    return true;
}

int ShaderProgram::indexForAttribName(const char* name) {
    return glGetAttribLocation(program, name);
}

Vector4 ShaderProgram::getAttribute(const char* name) {
    int index = glGetAttribLocation(program, name);
    return index < 0 ? Vector4(0, 0, 0, 0) : getAttribute(index);
}

Vector4 ShaderProgram::getAttribute(int index) {
    Vector4 v(0, 0, 0, 0);
    // Reads back that context-wide current value; v keeps its zeros if GL rejects the query.
    glGetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, v);
    return v;
}

// All four extensions are needed, and the check stops at the first one missing.
bool ShaderProgram::isSupported() {
    return hasGlExtension("GL_ARB_shading_language_100") &&
           hasGlExtension("GL_ARB_shader_objects") && hasGlExtension("GL_ARB_vertex_shader") &&
           hasGlExtension("GL_ARB_fragment_shader");
}

bool ShaderProgram::isGeometryShaderSupported() {
    return hasGlExtension("GL_EXT_geometry_shader4");
}

std::string ShaderProgram::version() {
    const GLubyte* text = glGetString(GL_SHADING_LANGUAGE_VERSION);
    // Any pending error, even one left by an earlier call, selects the fixed answer; a null text
    // without an error gives an empty string.
    if (glGetError() != GL_NO_ERROR) {
        return "1.051";
    }
    return text ? reinterpret_cast<const char*>(text) : "";
}

// This and the limits below are read from the current context at each call, and give 0 if GL does
// not know the name.
int ShaderProgram::maxVertexUniformComponents() {
    return getInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
}

int ShaderProgram::maxVertexAttribs() {
    return getInteger(GL_MAX_VERTEX_ATTRIBS);
}

int ShaderProgram::maxFragmentTextureUnits() {
    return getInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
}

int ShaderProgram::maxVertexTextureUnits() {
    return getInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
}

// Bounds vertex and fragment use together; a unit sampled in both stages counts twice.
int ShaderProgram::maxCombinedTextureUnits() {
    return getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
}

int ShaderProgram::maxVaryingFloats() {
    return getInteger(GL_MAX_VARYING_FLOATS);
}

int ShaderProgram::maxFragmentUniformComponents() {
    return getInteger(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS);
}

// Counts texture coordinate sets, a separate limit from the image units that
// maxFragmentTextureUnits gives.
int ShaderProgram::maxTextureCoords() {
    return getInteger(GL_MAX_TEXTURE_COORDS);
}
