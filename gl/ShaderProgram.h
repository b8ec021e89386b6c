#pragma once

#include "gl/GlEntryPoints.h"

#include <string>

#include "gl/Matrix4.h"
#include "math/Matrix3.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

class FileData;

// One OpenGL 2.0 program object with up to three shaders (vertex, fragment and, with
// EXT_geometry_shader4, geometry). Loading and linking append progress lines and the driver's
// info logs to a log that only grows. Owns its GL program and shaders.
//
// Uniform setters act on the program current in GL, while names are looked up in this one, so
// bind() first.
class ShaderProgram {
  public:
    ShaderProgram();
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Deletes the GL objects and sets the names to 0 and ok to false; the log stays.
    void clear();

    // Reads the sources with loadResource. Vertex and fragment files are required, the geometry
    // file only when named.
    bool loadProgram(const char* vertexFileName, const char* fragmentFileName,
                     const char* geometryFileName = nullptr);
    // Any source may be null; the FileData objects stay the caller's.
    bool loadProgramFromData(FileData* vertex, FileData* fragment, FileData* geometry);
    bool relink();
    // Marks a varying for NV_transform_feedback; it takes effect at the next relink().
    void addActiveVarying(const std::string& name);

    std::string getLog() const { return log; }
    unsigned getProgram() const { return program; }

    void bind();
    void unbind();

    bool setUniformVector(const char* name, const Vector4& v);
    bool setUniformVector(int location, const Vector4& v);
    bool setUniformVector(const char* name, const Vector3& v);
    bool setUniformVector(int location, const Vector3& v);
    bool setUniformVector(const char* name, const Vector2& v);
    bool setUniformVector(int location, const Vector2& v);
    bool setUniformFloat(const char* name, float value);
    bool setUniformFloat(int location, float value);
    bool setUniformInt(const char* name, int value);
    bool setUniformInt(int location, int value);
    bool setUniformMatrix(const char* name, const Matrix4& m);
    bool setUniformMatrix(const char* name, const float* m);
    bool setUniformMatrix(const char* name, const Matrix3& m);
    int locForUniformName(const char* name);
    // (0, 0, 0, 0) when the program has no such uniform; at most four components are read.
    Vector4 getUniformVector(const char* name);
    bool setTexture(const char* name, int unit);
    bool setTexture(int location, int unit);

    // Takes effect at the next link.
    bool bindAttribTo(int index, const char* name);
    bool setAttribute(const char* name, const Vector4& v);
    bool setAttribute(int index, const Vector4& v);
    int indexForAttribName(const char* name);
    Vector4 getAttribute(const char* name);
    Vector4 getAttribute(int index);

    static bool isSupported();
    static bool isGeometryShaderSupported();
    // The GLSL version string, or "1.051" when the driver refuses the query.
    static std::string version();
    static int maxVertexUniformComponents();
    static int maxVertexAttribs();
    static int maxFragmentTextureUnits();
    static int maxVertexTextureUnits();
    static int maxCombinedTextureUnits();
    static int maxVaryingFloats();
    static int maxFragmentUniformComponents();
    static int maxTextureCoords();

  private:
    void deleteGlObjects();
    bool compileShader(GLuint shader, FileData* source);
    bool createShader(GLenum type, const char* message, FileData* source, GLuint& shader);
    bool checkGlError();
    void loadShaderLog(GLuint shader);
    void loadProgramLog(GLuint object);
    // The source of one stage ("vertex", "fragment" or "geometry"): null and a message when it
    // cannot be used, a null file name included.
    FileData* loadSource(const char* fileName, const std::string& stage);

    GLuint program = 0;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint geometryShader = 0;
    bool ok = false;
    std::string glError;
    std::string log;
};
