/*
 * Checks the tables that tie GL and WGL function names to the global pointer variables they fill,
 * and the loading that fills them. Static assertions compare the variables' types, then two
 * expected lists are compared row by row with the real tables. The remaining tests load under a
 * GLX context, call through some of the pointers, and probe when a lookup happens. The variables
 * are globals shared by the tests of a process and loading fills them once, so a test that needs
 * them null must run before any loading or in a fresh child process.
 */
#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "gl/Extensions.h"
#include "gl/GlEntryPointTable.h"
#include "support/GlTestContext.h"

namespace {

// Every entry as GL and WGL publish it: the name and the variable that must carry it, with the
// variable's type checked against the standard prototype where it is declared.
#define ENTRY(type, name) \
    static_assert(std::is_same_v<decltype(name), type>, #name " has the wrong type");
// The match must be exact: a different parameter type or a missing const in one declaration stops
// the build at that line, with the variable named in the message. Types are compared nowhere else
// here, because the expected arrays below keep addresses as const void* and the tests compare
// names and addresses only. A new entry point therefore needs a line here as well as a row in its
// array; the compiler does not connect the two lists.
ENTRY(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)
ENTRY(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)
ENTRY(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB)
ENTRY(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB)
ENTRY(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)
ENTRY(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB)
ENTRY(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB)
ENTRY(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB)
ENTRY(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB)
ENTRY(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB)
ENTRY(PFNGLFOGCOORDFEXTPROC, glFogCoordfEXT)
ENTRY(PFNGLSECONDARYCOLOR3FEXTPROC, glSecondaryColor3fEXT)
ENTRY(PFNGLSECONDARYCOLOR3FVEXTPROC, glSecondaryColor3fvEXT)
ENTRY(PFNGLSECONDARYCOLORPOINTEREXTPROC, glSecondaryColorPointerEXT)
ENTRY(PFNGLCOMBINERPARAMETERFVNVPROC, glCombinerParameterfvNV)
ENTRY(PFNGLCOMBINERPARAMETERIVNVPROC, glCombinerParameterivNV)
ENTRY(PFNGLCOMBINERPARAMETERFNVPROC, glCombinerParameterfNV)
ENTRY(PFNGLCOMBINERPARAMETERINVPROC, glCombinerParameteriNV)
ENTRY(PFNGLCOMBINERINPUTNVPROC, glCombinerInputNV)
ENTRY(PFNGLCOMBINEROUTPUTNVPROC, glCombinerOutputNV)
ENTRY(PFNGLFINALCOMBINERINPUTNVPROC, glFinalCombinerInputNV)
ENTRY(PFNGLBINDBUFFERARBPROC, glBindBufferARB)
ENTRY(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB)
ENTRY(PFNGLGENBUFFERSARBPROC, glGenBuffersARB)
ENTRY(PFNGLISBUFFERARBPROC, glIsBufferARB)
ENTRY(PFNGLBUFFERDATAARBPROC, glBufferDataARB)
ENTRY(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB)
ENTRY(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB)
ENTRY(PFNGLMAPBUFFERARBPROC, glMapBufferARB)
ENTRY(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB)
ENTRY(PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB)
ENTRY(PFNGLGETBUFFERPOINTERVARBPROC, glGetBufferPointervARB)
ENTRY(PFNGLGENOCCLUSIONQUERIESNVPROC, glGenOcclusionQueriesNV)
ENTRY(PFNGLBEGINOCCLUSIONQUERYNVPROC, glBeginOcclusionQueryNV)
ENTRY(PFNGLENDOCCLUSIONQUERYNVPROC, glEndOcclusionQueryNV)
ENTRY(PFNGLGETOCCLUSIONQUERYIVNVPROC, glGetOcclusionQueryivNV)
ENTRY(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB)
ENTRY(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB)
ENTRY(PFNGLBINDPROGRAMARBPROC, glBindProgramARB)
ENTRY(PFNGLISPROGRAMARBPROC, glIsProgramARB)
ENTRY(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB)
ENTRY(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB)
ENTRY(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB)
ENTRY(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB)
ENTRY(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB)
ENTRY(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB)
ENTRY(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB)
ENTRY(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB)
ENTRY(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB)
ENTRY(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB)
ENTRY(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB)
ENTRY(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB)
ENTRY(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB)
ENTRY(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB)
ENTRY(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB)
ENTRY(PFNGLTEXIMAGE3DEXTPROC, glTexImage3DEXT)
ENTRY(PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, glCompressedTexImage3DARB)
ENTRY(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB)
ENTRY(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1DARB)
ENTRY(PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC, glCompressedTexSubImage3DARB)
ENTRY(PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2DARB)
ENTRY(PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1DARB)
ENTRY(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB)
ENTRY(PFNGLPOINTPARAMETERFARBPROC, glPointParameterfARB)
ENTRY(PFNGLPOINTPARAMETERFVARBPROC, glPointParameterfvARB)
ENTRY(PFNGLGENQUERIESARBPROC, glGenQueriesARB)
ENTRY(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB)
ENTRY(PFNGLISQUERYARBPROC, glIsQueryARB)
ENTRY(PFNGLBEGINQUERYARBPROC, glBeginQueryARB)
ENTRY(PFNGLENDQUERYARBPROC, glEndQueryARB)
ENTRY(PFNGLGETQUERYIVARBPROC, glGetQueryivARB)
ENTRY(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB)
ENTRY(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB)
ENTRY(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB)
ENTRY(PFNGLGETHANDLEARBPROC, glGetHandleARB)
ENTRY(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB)
ENTRY(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB)
ENTRY(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB)
ENTRY(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB)
ENTRY(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB)
ENTRY(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB)
ENTRY(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB)
ENTRY(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB)
ENTRY(PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB)
ENTRY(PFNGLUNIFORM1FARBPROC, glUniform1fARB)
ENTRY(PFNGLUNIFORM2FARBPROC, glUniform2fARB)
ENTRY(PFNGLUNIFORM3FARBPROC, glUniform3fARB)
ENTRY(PFNGLUNIFORM4FARBPROC, glUniform4fARB)
ENTRY(PFNGLUNIFORM1IARBPROC, glUniform1iARB)
ENTRY(PFNGLUNIFORM2IARBPROC, glUniform2iARB)
ENTRY(PFNGLUNIFORM3IARBPROC, glUniform3iARB)
ENTRY(PFNGLUNIFORM4IARBPROC, glUniform4iARB)
ENTRY(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB)
ENTRY(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB)
ENTRY(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB)
ENTRY(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB)
ENTRY(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB)
ENTRY(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB)
ENTRY(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB)
ENTRY(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB)
ENTRY(PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB)
ENTRY(PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB)
ENTRY(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB)
ENTRY(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB)
ENTRY(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB)
ENTRY(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)
ENTRY(PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB)
ENTRY(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB)
ENTRY(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB)
ENTRY(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB)
ENTRY(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB)
ENTRY(PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB)
ENTRY(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB)
ENTRY(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB)
ENTRY(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB)
ENTRY(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB)
ENTRY(PFNGLACTIVESTENCILFACEEXTPROC, glActiveStencilFaceEXT)
ENTRY(PFNGLDEPTHBOUNDSEXTPROC, glDepthBoundsEXT)
ENTRY(PFNGLISRENDERBUFFEREXTPROC, glIsRenderbufferEXT)
ENTRY(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)
ENTRY(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)
ENTRY(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)
ENTRY(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT)
ENTRY(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT)
ENTRY(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT)
ENTRY(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)
ENTRY(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT)
ENTRY(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT)
ENTRY(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT)
ENTRY(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, glFramebufferTexture1DEXT)
ENTRY(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)
ENTRY(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, glFramebufferTexture3DEXT)
ENTRY(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT)
ENTRY(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, glGetFramebufferAttachmentParameterivEXT)
ENTRY(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT)
ENTRY(PFNGLCLAMPCOLORARBPROC, glClampColorARB)
ENTRY(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)
ENTRY(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)
ENTRY(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate)
ENTRY(PFNGLBLENDEQUATIONPROC, glBlendEquation)
ENTRY(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)
ENTRY(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)
ENTRY(PFNGLBLENDCOLORPROC, glBlendColor)
ENTRY(PFNGLDRAWBUFFERSPROC, glDrawBuffers)
ENTRY(PFNGLDRAWBUFFERSATIPROC, glDrawBuffersATI)
ENTRY(PFNGLTEXPARAMETERIIVEXTPROC, glTexParameterIivEXT)
ENTRY(PFNGLTEXPARAMETERIUIVEXTPROC, glTexParameterIuivEXT)
ENTRY(PFNGLGETTEXPARAMETERIIVEXTPROC, glGetTexParameterIivEXT)
ENTRY(PFNGLGETTEXPARAMETERIUIVEXTPROC, glGetTexParameterIuivEXT)
ENTRY(PFNGLCLEARCOLORIIEXTPROC, glClearColorIiEXT)
ENTRY(PFNGLCLEARCOLORIUIEXTPROC, glClearColorIuiEXT)
ENTRY(PFNGLDRAWARRAYSINSTANCEDEXTPROC, glDrawArraysInstancedEXT)
ENTRY(PFNGLDRAWELEMENTSINSTANCEDEXTPROC, glDrawElementsInstancedEXT)
ENTRY(PFNGLTEXBUFFEREXTPROC, glTexBufferEXT)
ENTRY(PFNGLBINDFRAGDATALOCATIONEXTPROC, glBindFragDataLocationEXT)
ENTRY(PFNGLGETFRAGDATALOCATIONEXTPROC, glGetFragDataLocationEXT)
ENTRY(PFNGLUNIFORM1UIEXTPROC, glUniform1uiEXT)
ENTRY(PFNGLUNIFORM2UIEXTPROC, glUniform2uiEXT)
ENTRY(PFNGLUNIFORM3UIEXTPROC, glUniform3uiEXT)
ENTRY(PFNGLUNIFORM4UIEXTPROC, glUniform4uiEXT)
ENTRY(PFNGLUNIFORM1UIVEXTPROC, glUniform1uivEXT)
ENTRY(PFNGLUNIFORM2UIVEXTPROC, glUniform2uivEXT)
ENTRY(PFNGLUNIFORM3UIVEXTPROC, glUniform3uivEXT)
ENTRY(PFNGLUNIFORM4UIVEXTPROC, glUniform4uivEXT)
ENTRY(PFNGLVERTEXATTRIBI1IEXTPROC, glVertexAttribI1iEXT)
ENTRY(PFNGLVERTEXATTRIBI2IEXTPROC, glVertexAttribI2iEXT)
ENTRY(PFNGLVERTEXATTRIBI3IEXTPROC, glVertexAttribI3iEXT)
ENTRY(PFNGLVERTEXATTRIBI4IEXTPROC, glVertexAttribI4iEXT)
ENTRY(PFNGLVERTEXATTRIBI1UIEXTPROC, glVertexAttribI1uiEXT)
ENTRY(PFNGLVERTEXATTRIBI2UIEXTPROC, glVertexAttribI2uiEXT)
ENTRY(PFNGLVERTEXATTRIBI3UIEXTPROC, glVertexAttribI3uiEXT)
ENTRY(PFNGLVERTEXATTRIBI4UIEXTPROC, glVertexAttribI4uiEXT)
ENTRY(PFNGLVERTEXATTRIBI1IVEXTPROC, glVertexAttribI1ivEXT)
ENTRY(PFNGLVERTEXATTRIBI2IVEXTPROC, glVertexAttribI2ivEXT)
ENTRY(PFNGLVERTEXATTRIBI3IVEXTPROC, glVertexAttribI3ivEXT)
ENTRY(PFNGLVERTEXATTRIBI4IVEXTPROC, glVertexAttribI4ivEXT)
ENTRY(PFNGLVERTEXATTRIBI1UIVEXTPROC, glVertexAttribI1uivEXT)
ENTRY(PFNGLVERTEXATTRIBI2UIVEXTPROC, glVertexAttribI2uivEXT)
ENTRY(PFNGLVERTEXATTRIBI3UIVEXTPROC, glVertexAttribI3uivEXT)
ENTRY(PFNGLVERTEXATTRIBI4UIVEXTPROC, glVertexAttribI4uivEXT)
ENTRY(PFNGLVERTEXATTRIBI4BVEXTPROC, glVertexAttribI4bvEXT)
ENTRY(PFNGLVERTEXATTRIBI4SVEXTPROC, glVertexAttribI4svEXT)
ENTRY(PFNGLVERTEXATTRIBI4UBVEXTPROC, glVertexAttribI4ubvEXT)
ENTRY(PFNGLVERTEXATTRIBI4USVEXTPROC, glVertexAttribI4usvEXT)
ENTRY(PFNGLVERTEXATTRIBIPOINTEREXTPROC, glVertexAttribIPointerEXT)
ENTRY(PFNGLGETVERTEXATTRIBIIVEXTPROC, glGetVertexAttribIivEXT)
ENTRY(PFNGLGETVERTEXATTRIBIUIVEXTPROC, glGetVertexAttribIuivEXT)
ENTRY(PFNGLPROGRAMPARAMETERIEXTPROC, glProgramParameteriEXT)
ENTRY(PFNGLFRAMEBUFFERTEXTUREEXTPROC, glFramebufferTextureEXT)
ENTRY(PFNGLFRAMEBUFFERTEXTURELAYEREXTPROC, glFramebufferTextureLayerEXT)
ENTRY(PFNGLFRAMEBUFFERTEXTUREFACEEXTPROC, glFramebufferTextureFaceEXT)
ENTRY(PFNGLUNIFORMBUFFEREXTPROC, glUniformBufferEXT)
ENTRY(PFNGLGETUNIFORMBUFFERSIZEEXTPROC, glGetUniformBufferSizeEXT)
ENTRY(PFNGLGETUNIFORMOFFSETEXTPROC, glGetUniformOffsetEXT)
ENTRY(PFNGLCOMPILESHADERPROC, glCompileShader)
ENTRY(PFNGLCREATEPROGRAMPROC, glCreateProgram)
ENTRY(PFNGLCREATESHADERPROC, glCreateShader)
ENTRY(PFNGLDELETEPROGRAMPROC, glDeleteProgram)
ENTRY(PFNGLDELETESHADERPROC, glDeleteShader)
ENTRY(PFNGLDETACHSHADERPROC, glDetachShader)
ENTRY(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)
ENTRY(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)
ENTRY(PFNGLGETSHADERSOURCEPROC, glGetShaderSource)
ENTRY(PFNGLLINKPROGRAMPROC, glLinkProgram)
ENTRY(PFNGLSHADERSOURCEPROC, glShaderSource)
ENTRY(PFNGLUSEPROGRAMPROC, glUseProgram)
ENTRY(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)
ENTRY(PFNGLGETPROGRAMIVPROC, glGetProgramiv)
ENTRY(PFNGLGETSHADERIVPROC, glGetShaderiv)
ENTRY(PFNGLATTACHSHADERPROC, glAttachShader)
ENTRY(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)
ENTRY(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)
ENTRY(PFNGLUNIFORM4FVPROC, glUniform4fv)
ENTRY(PFNGLUNIFORM3FVPROC, glUniform3fv)
ENTRY(PFNGLUNIFORM2FVPROC, glUniform2fv)
ENTRY(PFNGLUNIFORM1FPROC, glUniform1f)
ENTRY(PFNGLUNIFORM1IPROC, glUniform1i)
ENTRY(PFNGLGETUNIFORMFVPROC, glGetUniformfv)
ENTRY(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv)
ENTRY(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv)
ENTRY(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)
ENTRY(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)
ENTRY(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)
ENTRY(PFNGLGENQUERIESPROC, glGenQueries)
ENTRY(PFNGLDELETEQUERIESPROC, glDeleteQueries)
ENTRY(PFNGLISQUERYPROC, glIsQuery)
ENTRY(PFNGLBEGINQUERYPROC, glBeginQuery)
ENTRY(PFNGLENDQUERYPROC, glEndQuery)
ENTRY(PFNGLGETQUERYIVPROC, glGetQueryiv)
ENTRY(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv)
ENTRY(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv)
ENTRY(PFNGLBEGINTRANSFORMFEEDBACKNVPROC, glBeginTransformFeedbackNV)
ENTRY(PFNGLENDTRANSFORMFEEDBACKNVPROC, glEndTransformFeedbackNV)
ENTRY(PFNGLTRANSFORMFEEDBACKATTRIBSNVPROC, glTransformFeedbackAttribsNV)
ENTRY(PFNGLBINDBUFFERRANGENVPROC, glBindBufferRangeNV)
ENTRY(PFNGLBINDBUFFEROFFSETNVPROC, glBindBufferOffsetNV)
ENTRY(PFNGLBINDBUFFERBASENVPROC, glBindBufferBaseNV)
ENTRY(PFNGLTRANSFORMFEEDBACKVARYINGSNVPROC, glTransformFeedbackVaryingsNV)
ENTRY(PFNGLACTIVEVARYINGNVPROC, glActiveVaryingNV)
ENTRY(PFNGLGETVARYINGLOCATIONNVPROC, glGetVaryingLocationNV)
ENTRY(PFNGLGETACTIVEVARYINGNVPROC, glGetActiveVaryingNV)
ENTRY(PFNGLGETTRANSFORMFEEDBACKVARYINGNVPROC, glGetTransformFeedbackVaryingNV)
ENTRY(PFNGLDELETEFENCESNVPROC, glDeleteFencesNV)
ENTRY(PFNGLGENFENCESNVPROC, glGenFencesNV)
ENTRY(PFNGLISFENCENVPROC, glIsFenceNV)
ENTRY(PFNGLTESTFENCENVPROC, glTestFenceNV)
ENTRY(PFNGLGETFENCEIVNVPROC, glGetFenceivNV)
ENTRY(PFNGLFINISHFENCENVPROC, glFinishFenceNV)
ENTRY(PFNGLSETFENCENVPROC, glSetFenceNV)
ENTRY(PFNGLBEGINCONDITIONALRENDERNVPROC, glBeginConditionalRenderNV)
ENTRY(PFNGLENDCONDITIONALRENDERNVPROC, glEndConditionalRenderNV)
ENTRY(PFNWGLGETEXTENSIONSSTRINGARBPROC, wglGetExtensionsStringARB)
ENTRY(PFNWGLCREATEPBUFFERARBPROC, wglCreatePbufferARB)
ENTRY(PFNWGLGETPBUFFERDCARBPROC, wglGetPbufferDCARB)
ENTRY(PFNWGLRELEASEPBUFFERDCARBPROC, wglReleasePbufferDCARB)
ENTRY(PFNWGLDESTROYPBUFFERARBPROC, wglDestroyPbufferARB)
ENTRY(PFNWGLQUERYPBUFFERARBPROC, wglQueryPbufferARB)
ENTRY(PFNWGLCHOOSEPIXELFORMATARBPROC, wglChoosePixelFormatARB)
ENTRY(PFNWGLBINDTEXIMAGEARBPROC, wglBindTexImageARB)
ENTRY(PFNWGLRELEASETEXIMAGEARBPROC, wglReleaseTexImageARB)
ENTRY(PFNWGLSETPBUFFERATTRIBARBPROC, wglSetPbufferAttribARB)
ENTRY(PFNWGLSWAPINTERVALEXTPROC, wglSwapIntervalEXT)
ENTRY(PFNWGLGETSWAPINTERVALEXTPROC, wglGetSwapIntervalEXT)
#undef ENTRY

struct Expected {
    const char* name;
    // Address of the pointer variable itself, not of the GL function it will hold. It is therefore
    // known before any loading and stays the same afterwards, which lets one row serve both the
    // table comparison and the null checks. The variables have many different function pointer
    // types; const void* can hold the address of any of them, since the address of a variable is
    // an ordinary object pointer.
    const void* variable;
};

// Row order is part of the check: row 0 must be glActiveTextureARB, row 1
// glClientActiveTextureARB, and so on, as expectTableMatches compares by index. A row inserted in
// the middle of the real table has to go in at the same place here, or the rows after it fail as
// well. findExpected also searches this array, so a name listed in calledEntries needs a row here.
const Expected expectedGlEntries[] = {
    {"glActiveTextureARB", &glActiveTextureARB},
    {"glClientActiveTextureARB", &glClientActiveTextureARB},
    {"glMultiTexCoord1fARB", &glMultiTexCoord1fARB},
    {"glMultiTexCoord1fvARB", &glMultiTexCoord1fvARB},
    {"glMultiTexCoord2fARB", &glMultiTexCoord2fARB},
    {"glMultiTexCoord2fvARB", &glMultiTexCoord2fvARB},
    {"glMultiTexCoord3fARB", &glMultiTexCoord3fARB},
    {"glMultiTexCoord3fvARB", &glMultiTexCoord3fvARB},
    {"glMultiTexCoord4fARB", &glMultiTexCoord4fARB},
    {"glMultiTexCoord4fvARB", &glMultiTexCoord4fvARB},
    {"glFogCoordfEXT", &glFogCoordfEXT},
    {"glSecondaryColor3fEXT", &glSecondaryColor3fEXT},
    {"glSecondaryColor3fvEXT", &glSecondaryColor3fvEXT},
    {"glSecondaryColorPointerEXT", &glSecondaryColorPointerEXT},
    {"glCombinerParameterfvNV", &glCombinerParameterfvNV},
    {"glCombinerParameterivNV", &glCombinerParameterivNV},
    {"glCombinerParameterfNV", &glCombinerParameterfNV},
    {"glCombinerParameteriNV", &glCombinerParameteriNV},
    {"glCombinerInputNV", &glCombinerInputNV},
    {"glCombinerOutputNV", &glCombinerOutputNV},
    {"glFinalCombinerInputNV", &glFinalCombinerInputNV},
    {"glBindBufferARB", &glBindBufferARB},
    {"glDeleteBuffersARB", &glDeleteBuffersARB},
    {"glGenBuffersARB", &glGenBuffersARB},
    {"glIsBufferARB", &glIsBufferARB},
    {"glBufferDataARB", &glBufferDataARB},
    {"glBufferSubDataARB", &glBufferSubDataARB},
    {"glGetBufferSubDataARB", &glGetBufferSubDataARB},
    {"glMapBufferARB", &glMapBufferARB},
    {"glUnmapBufferARB", &glUnmapBufferARB},
    {"glGetBufferParameterivARB", &glGetBufferParameterivARB},
    {"glGetBufferPointervARB", &glGetBufferPointervARB},
    {"glGenOcclusionQueriesNV", &glGenOcclusionQueriesNV},
    {"glBeginOcclusionQueryNV", &glBeginOcclusionQueryNV},
    {"glEndOcclusionQueryNV", &glEndOcclusionQueryNV},
    {"glGetOcclusionQueryivNV", &glGetOcclusionQueryivNV},
    {"glGenProgramsARB", &glGenProgramsARB},
    {"glDeleteProgramsARB", &glDeleteProgramsARB},
    {"glBindProgramARB", &glBindProgramARB},
    {"glIsProgramARB", &glIsProgramARB},
    {"glProgramStringARB", &glProgramStringARB},
    {"glGetProgramivARB", &glGetProgramivARB},
    {"glVertexAttrib4fARB", &glVertexAttrib4fARB},
    {"glVertexAttrib4fvARB", &glVertexAttrib4fvARB},
    {"glVertexAttrib3fARB", &glVertexAttrib3fARB},
    {"glVertexAttrib3fvARB", &glVertexAttrib3fvARB},
    {"glVertexAttribPointerARB", &glVertexAttribPointerARB},
    {"glEnableVertexAttribArrayARB", &glEnableVertexAttribArrayARB},
    {"glDisableVertexAttribArrayARB", &glDisableVertexAttribArrayARB},
    {"glProgramLocalParameter4fARB", &glProgramLocalParameter4fARB},
    {"glProgramLocalParameter4fvARB", &glProgramLocalParameter4fvARB},
    {"glGetProgramLocalParameterfvARB", &glGetProgramLocalParameterfvARB},
    {"glProgramEnvParameter4fARB", &glProgramEnvParameter4fARB},
    {"glProgramEnvParameter4fvARB", &glProgramEnvParameter4fvARB},
    {"glGetProgramEnvParameterfvARB", &glGetProgramEnvParameterfvARB},
    {"glTexImage3DEXT", &glTexImage3DEXT},
    {"glCompressedTexImage3DARB", &glCompressedTexImage3DARB},
    {"glCompressedTexImage2DARB", &glCompressedTexImage2DARB},
    {"glCompressedTexImage1DARB", &glCompressedTexImage1DARB},
    {"glCompressedTexSubImage3DARB", &glCompressedTexSubImage3DARB},
    {"glCompressedTexSubImage2DARB", &glCompressedTexSubImage2DARB},
    {"glCompressedTexSubImage1DARB", &glCompressedTexSubImage1DARB},
    {"glGetCompressedTexImageARB", &glGetCompressedTexImageARB},
    {"glPointParameterfARB", &glPointParameterfARB},
    {"glPointParameterfvARB", &glPointParameterfvARB},
    {"glGenQueriesARB", &glGenQueriesARB},
    {"glDeleteQueriesARB", &glDeleteQueriesARB},
    {"glIsQueryARB", &glIsQueryARB},
    {"glBeginQueryARB", &glBeginQueryARB},
    {"glEndQueryARB", &glEndQueryARB},
    {"glGetQueryivARB", &glGetQueryivARB},
    {"glGetQueryObjectivARB", &glGetQueryObjectivARB},
    {"glGetQueryObjectuivARB", &glGetQueryObjectuivARB},
    {"glDeleteObjectARB", &glDeleteObjectARB},
    {"glGetHandleARB", &glGetHandleARB},
    {"glDetachObjectARB", &glDetachObjectARB},
    {"glCreateShaderObjectARB", &glCreateShaderObjectARB},
    {"glShaderSourceARB", &glShaderSourceARB},
    {"glCompileShaderARB", &glCompileShaderARB},
    {"glCreateProgramObjectARB", &glCreateProgramObjectARB},
    {"glAttachObjectARB", &glAttachObjectARB},
    {"glLinkProgramARB", &glLinkProgramARB},
    {"glUseProgramObjectARB", &glUseProgramObjectARB},
    {"glValidateProgramARB", &glValidateProgramARB},
    {"glUniform1fARB", &glUniform1fARB},
    {"glUniform2fARB", &glUniform2fARB},
    {"glUniform3fARB", &glUniform3fARB},
    {"glUniform4fARB", &glUniform4fARB},
    {"glUniform1iARB", &glUniform1iARB},
    {"glUniform2iARB", &glUniform2iARB},
    {"glUniform3iARB", &glUniform3iARB},
    {"glUniform4iARB", &glUniform4iARB},
    {"glUniform1fvARB", &glUniform1fvARB},
    {"glUniform2fvARB", &glUniform2fvARB},
    {"glUniform3fvARB", &glUniform3fvARB},
    {"glUniform4fvARB", &glUniform4fvARB},
    {"glUniform1ivARB", &glUniform1ivARB},
    {"glUniform2ivARB", &glUniform2ivARB},
    {"glUniform3ivARB", &glUniform3ivARB},
    {"glUniform4ivARB", &glUniform4ivARB},
    {"glUniformMatrix2fvARB", &glUniformMatrix2fvARB},
    {"glUniformMatrix3fvARB", &glUniformMatrix3fvARB},
    {"glUniformMatrix4fvARB", &glUniformMatrix4fvARB},
    {"glGetObjectParameterfvARB", &glGetObjectParameterfvARB},
    {"glGetObjectParameterivARB", &glGetObjectParameterivARB},
    {"glGetInfoLogARB", &glGetInfoLogARB},
    {"glGetAttachedObjectsARB", &glGetAttachedObjectsARB},
    {"glGetUniformLocationARB", &glGetUniformLocationARB},
    {"glGetActiveUniformARB", &glGetActiveUniformARB},
    {"glGetUniformfvARB", &glGetUniformfvARB},
    {"glGetUniformivARB", &glGetUniformivARB},
    {"glGetShaderSourceARB", &glGetShaderSourceARB},
    {"glBindAttribLocationARB", &glBindAttribLocationARB},
    {"glGetActiveAttribARB", &glGetActiveAttribARB},
    {"glGetAttribLocationARB", &glGetAttribLocationARB},
    {"glGetVertexAttribfvARB", &glGetVertexAttribfvARB},
    {"glActiveStencilFaceEXT", &glActiveStencilFaceEXT},
    {"glDepthBoundsEXT", &glDepthBoundsEXT},
    {"glIsRenderbufferEXT", &glIsRenderbufferEXT},
    {"glBindRenderbufferEXT", &glBindRenderbufferEXT},
    {"glDeleteRenderbuffersEXT", &glDeleteRenderbuffersEXT},
    {"glGenRenderbuffersEXT", &glGenRenderbuffersEXT},
    {"glRenderbufferStorageEXT", &glRenderbufferStorageEXT},
    {"glGetRenderbufferParameterivEXT", &glGetRenderbufferParameterivEXT},
    {"glIsFramebufferEXT", &glIsFramebufferEXT},
    {"glBindFramebufferEXT", &glBindFramebufferEXT},
    {"glDeleteFramebuffersEXT", &glDeleteFramebuffersEXT},
    {"glGenFramebuffersEXT", &glGenFramebuffersEXT},
    {"glCheckFramebufferStatusEXT", &glCheckFramebufferStatusEXT},
    {"glFramebufferTexture1DEXT", &glFramebufferTexture1DEXT},
    {"glFramebufferTexture2DEXT", &glFramebufferTexture2DEXT},
    {"glFramebufferTexture3DEXT", &glFramebufferTexture3DEXT},
    {"glFramebufferRenderbufferEXT", &glFramebufferRenderbufferEXT},
    {"glGetFramebufferAttachmentParameterivEXT", &glGetFramebufferAttachmentParameterivEXT},
    {"glGenerateMipmapEXT", &glGenerateMipmapEXT},
    {"glClampColorARB", &glClampColorARB},
    {"glStencilFuncSeparate", &glStencilFuncSeparate},
    {"glStencilOpSeparate", &glStencilOpSeparate},
    {"glStencilMaskSeparate", &glStencilMaskSeparate},
    {"glBlendEquation", &glBlendEquation},
    {"glBlendEquationSeparate", &glBlendEquationSeparate},
    {"glBlendFuncSeparate", &glBlendFuncSeparate},
    {"glBlendColor", &glBlendColor},
    {"glDrawBuffers", &glDrawBuffers},
    {"glDrawBuffersATI", &glDrawBuffersATI},
    {"glTexParameterIivEXT", &glTexParameterIivEXT},
    {"glTexParameterIuivEXT", &glTexParameterIuivEXT},
    {"glGetTexParameterIivEXT", &glGetTexParameterIivEXT},
    {"glGetTexParameterIuivEXT", &glGetTexParameterIuivEXT},
    {"glClearColorIiEXT", &glClearColorIiEXT},
    {"glClearColorIuiEXT", &glClearColorIuiEXT},
    {"glDrawArraysInstancedEXT", &glDrawArraysInstancedEXT},
    {"glDrawElementsInstancedEXT", &glDrawElementsInstancedEXT},
    {"glTexBufferEXT", &glTexBufferEXT},
    {"glBindFragDataLocationEXT", &glBindFragDataLocationEXT},
    {"glGetFragDataLocationEXT", &glGetFragDataLocationEXT},
    {"glUniform1uiEXT", &glUniform1uiEXT},
    {"glUniform2uiEXT", &glUniform2uiEXT},
    {"glUniform3uiEXT", &glUniform3uiEXT},
    {"glUniform4uiEXT", &glUniform4uiEXT},
    {"glUniform1uivEXT", &glUniform1uivEXT},
    {"glUniform2uivEXT", &glUniform2uivEXT},
    {"glUniform3uivEXT", &glUniform3uivEXT},
    {"glUniform4uivEXT", &glUniform4uivEXT},
    {"glVertexAttribI1iEXT", &glVertexAttribI1iEXT},
    {"glVertexAttribI2iEXT", &glVertexAttribI2iEXT},
    {"glVertexAttribI3iEXT", &glVertexAttribI3iEXT},
    {"glVertexAttribI4iEXT", &glVertexAttribI4iEXT},
    {"glVertexAttribI1uiEXT", &glVertexAttribI1uiEXT},
    {"glVertexAttribI2uiEXT", &glVertexAttribI2uiEXT},
    {"glVertexAttribI3uiEXT", &glVertexAttribI3uiEXT},
    {"glVertexAttribI4uiEXT", &glVertexAttribI4uiEXT},
    {"glVertexAttribI1ivEXT", &glVertexAttribI1ivEXT},
    {"glVertexAttribI2ivEXT", &glVertexAttribI2ivEXT},
    {"glVertexAttribI3ivEXT", &glVertexAttribI3ivEXT},
    {"glVertexAttribI4ivEXT", &glVertexAttribI4ivEXT},
    {"glVertexAttribI1uivEXT", &glVertexAttribI1uivEXT},
    {"glVertexAttribI2uivEXT", &glVertexAttribI2uivEXT},
    {"glVertexAttribI3uivEXT", &glVertexAttribI3uivEXT},
    {"glVertexAttribI4uivEXT", &glVertexAttribI4uivEXT},
    {"glVertexAttribI4bvEXT", &glVertexAttribI4bvEXT},
    {"glVertexAttribI4svEXT", &glVertexAttribI4svEXT},
    {"glVertexAttribI4ubvEXT", &glVertexAttribI4ubvEXT},
    {"glVertexAttribI4usvEXT", &glVertexAttribI4usvEXT},
    {"glVertexAttribIPointerEXT", &glVertexAttribIPointerEXT},
    {"glGetVertexAttribIivEXT", &glGetVertexAttribIivEXT},
    {"glGetVertexAttribIuivEXT", &glGetVertexAttribIuivEXT},
    {"glProgramParameteriEXT", &glProgramParameteriEXT},
    {"glFramebufferTextureEXT", &glFramebufferTextureEXT},
    {"glFramebufferTextureLayerEXT", &glFramebufferTextureLayerEXT},
    {"glFramebufferTextureFaceEXT", &glFramebufferTextureFaceEXT},
    {"glUniformBufferEXT", &glUniformBufferEXT},
    {"glGetUniformBufferSizeEXT", &glGetUniformBufferSizeEXT},
    {"glGetUniformOffsetEXT", &glGetUniformOffsetEXT},
    {"glCompileShader", &glCompileShader},
    {"glCreateProgram", &glCreateProgram},
    {"glCreateShader", &glCreateShader},
    {"glDeleteProgram", &glDeleteProgram},
    {"glDeleteShader", &glDeleteShader},
    {"glDetachShader", &glDetachShader},
    {"glGetProgramInfoLog", &glGetProgramInfoLog},
    {"glGetShaderInfoLog", &glGetShaderInfoLog},
    {"glGetShaderSource", &glGetShaderSource},
    {"glLinkProgram", &glLinkProgram},
    {"glShaderSource", &glShaderSource},
    {"glUseProgram", &glUseProgram},
    {"glValidateProgram", &glValidateProgram},
    {"glGetProgramiv", &glGetProgramiv},
    {"glGetShaderiv", &glGetShaderiv},
    {"glAttachShader", &glAttachShader},
    {"glGetUniformLocation", &glGetUniformLocation},
    {"glGetAttribLocation", &glGetAttribLocation},
    {"glUniform4fv", &glUniform4fv},
    {"glUniform3fv", &glUniform3fv},
    {"glUniform2fv", &glUniform2fv},
    {"glUniform1f", &glUniform1f},
    {"glUniform1i", &glUniform1i},
    {"glGetUniformfv", &glGetUniformfv},
    {"glVertexAttrib4fv", &glVertexAttrib4fv},
    {"glGetVertexAttribfv", &glGetVertexAttribfv},
    {"glUniformMatrix2fv", &glUniformMatrix2fv},
    {"glUniformMatrix3fv", &glUniformMatrix3fv},
    {"glUniformMatrix4fv", &glUniformMatrix4fv},
    {"glGenQueries", &glGenQueries},
    {"glDeleteQueries", &glDeleteQueries},
    {"glIsQuery", &glIsQuery},
    {"glBeginQuery", &glBeginQuery},
    {"glEndQuery", &glEndQuery},
    {"glGetQueryiv", &glGetQueryiv},
    {"glGetQueryObjectiv", &glGetQueryObjectiv},
    {"glGetQueryObjectuiv", &glGetQueryObjectuiv},
    {"glBeginTransformFeedbackNV", &glBeginTransformFeedbackNV},
    {"glEndTransformFeedbackNV", &glEndTransformFeedbackNV},
    {"glTransformFeedbackAttribsNV", &glTransformFeedbackAttribsNV},
    {"glBindBufferRangeNV", &glBindBufferRangeNV},
    {"glBindBufferOffsetNV", &glBindBufferOffsetNV},
    {"glBindBufferBaseNV", &glBindBufferBaseNV},
    {"glTransformFeedbackVaryingsNV", &glTransformFeedbackVaryingsNV},
    {"glActiveVaryingNV", &glActiveVaryingNV},
    {"glGetVaryingLocationNV", &glGetVaryingLocationNV},
    {"glGetActiveVaryingNV", &glGetActiveVaryingNV},
    {"glGetTransformFeedbackVaryingNV", &glGetTransformFeedbackVaryingNV},
    {"glDeleteFencesNV", &glDeleteFencesNV},
    {"glGenFencesNV", &glGenFencesNV},
    {"glIsFenceNV", &glIsFenceNV},
    {"glTestFenceNV", &glTestFenceNV},
    {"glGetFenceivNV", &glGetFenceivNV},
    {"glFinishFenceNV", &glFinishFenceNV},
    {"glSetFenceNV", &glSetFenceNV},
    {"glBeginConditionalRenderNV", &glBeginConditionalRenderNV},
    {"glEndConditionalRenderNV", &glEndConditionalRenderNV},
};

// Kept apart from the GL rows because there are two tables, each read through its own function and
// loaded by its own call. These twelve rows follow the order of wglEntryPointTable(). The tests
// expect the variables to stay null under GLX, even after the GL entries are loaded.
const Expected expectedWglEntries[] = {
    {"wglGetExtensionsStringARB", &wglGetExtensionsStringARB},
    {"wglCreatePbufferARB", &wglCreatePbufferARB},
    {"wglGetPbufferDCARB", &wglGetPbufferDCARB},
    {"wglReleasePbufferDCARB", &wglReleasePbufferDCARB},
    {"wglDestroyPbufferARB", &wglDestroyPbufferARB},
    {"wglQueryPbufferARB", &wglQueryPbufferARB},
    {"wglChoosePixelFormatARB", &wglChoosePixelFormatARB},
    {"wglBindTexImageARB", &wglBindTexImageARB},
    {"wglReleaseTexImageARB", &wglReleaseTexImageARB},
    {"wglSetPbufferAttribARB", &wglSetPbufferAttribARB},
    {"wglSwapIntervalEXT", &wglSwapIntervalEXT},
    {"wglGetSwapIntervalEXT", &wglGetSwapIntervalEXT},
};

// The value a table variable holds, read through its address.
GlProc valueAt(const void* variable) {
    GlProc value;
    // The variable was declared with its own type, such as PFNGLFOGCOORDFEXTPROC, so reading it
    // through a GlProc pointer would break the aliasing rules. Copying the bytes avoids that. It
    // relies on function pointers of different types sharing one size, and on the argument being
    // the address of a real pointer variable, never null.
    std::memcpy(&value, variable, sizeof value);
    return value;
}

// Compares one real table with its expected rows, position by position. The return type has to be
// void because googletest's ASSERT macros leave the function with a plain return. Such a return
// ends this helper but not the test that called it, so a wrong count in one table does not keep
// the next table from being compared.
void expectTableMatches(GlEntryPointTable table, const Expected* expected, size_t count) {
    // Has to stop here on a mismatch: the loop indexes table.entries up to count, and a shorter
    // table would be read past its end. A longer one would have extra rows that the loop does not
    // reach.
    ASSERT_EQ(table.count, count);
    for (size_t i = 0; i < count; ++i) {
        // Compares the characters of the two names. The message gives the index, since with a
        // missing or swapped row the name is just what is in doubt; the first index reported shows
        // where the two lists part.
        EXPECT_STREQ(table.entries[i].name, expected[i].name) << "entry " << i;
        // Catches a row whose name is right but which would fill another variable, for example the
        // name glUniform1fARB paired with the address of glUniform2fARB. The name check alone
        // would pass that row, and a load would then put the one-float function behind the
        // two-float variable.
        EXPECT_EQ(table.entries[i].variable, expected[i].variable) << expected[i].name;
    }
}

// The entries the framework and the demo call; Mesa offers all of them.
const char* const calledEntries[] = {"glGenBuffersARB",
                                     "glDeleteBuffersARB",
                                     "glBindBufferARB",
                                     "glBufferDataARB",
                                     "glBufferSubDataARB",
                                     "glGetBufferSubDataARB",
                                     "glMapBufferARB",
                                     "glUnmapBufferARB",
                                     "glPointParameterfARB",
                                     "glPointParameterfvARB",
                                     "glGenQueriesARB",
                                     "glBeginQueryARB",
                                     "glEndQueryARB",
                                     "glGetQueryObjectuivARB",
                                     "glBeginTransformFeedbackNV",
                                     "glEndTransformFeedbackNV",
                                     "glBindBufferOffsetNV",
                                     "glTransformFeedbackVaryingsNV",
                                     "glGetVaryingLocationNV",
                                     "glCreateProgram",
                                     "glCreateShader",
                                     "glShaderSource",
                                     "glCompileShader",
                                     "glAttachShader",
                                     "glLinkProgram",
                                     "glUseProgram",
                                     "glDeleteProgram",
                                     "glDeleteShader",
                                     "glGetProgramiv",
                                     "glGetShaderiv",
                                     "glGetProgramInfoLog",
                                     "glGetShaderInfoLog",
                                     "glGetUniformLocation",
                                     "glGetAttribLocation",
                                     "glUniform1f",
                                     "glUniform1i",
                                     "glUniform2fv",
                                     "glUniform3fv",
                                     "glUniform4fv",
                                     "glUniformMatrix3fv",
                                     "glUniformMatrix4fv",
                                     "glGetUniformfv",
                                     "glVertexAttrib4fv",
                                     "glGetVertexAttribfv",
                                     "glUniform3fvARB",
                                     "glUniform4fvARB",
                                     "glBindAttribLocationARB",
                                     "glActiveVaryingNV",
                                     "glCompressedTexImage2DARB"};

// Turns a name into its row by a linear search, so calledEntries can list names alone and still
// reach the variables. Only the GL rows are searched; a wgl name gives null. The result points
// into the static array, so it stays valid for the whole run and must not be freed.
const Expected* findExpected(const char* name) {
    for (const Expected& entry : expectedGlEntries) {
        // The whole name must match, including case and suffix: glUniform1f does not find
        // glUniform1fARB, which is a separate row with its own variable.
        if (std::strcmp(entry.name, name) == 0) {
            // entry is a reference to the array element, so this is the address of the row itself
            // and not of a loop copy.
            return &entry;
        }
    }
    // Reached when no row has the name; the caller must check for null before it reads the
    // variable.
    return nullptr;
}

}  // namespace

// Needs neither a context nor a load, because the tables hold names and addresses of variables,
// not the addresses of the GL functions. The expected rows are written out by hand, so a change to
// a real table fails here until the same change is made above.
TEST(GlEntryPoints, TablesListEveryEntryInOrderWithItsVariable) {
    expectTableMatches(glEntryPointTable(), expectedGlEntries, std::size(expectedGlEntries));
    expectTableMatches(wglEntryPointTable(), expectedWglEntries, std::size(expectedWglEntries));
}

// Holds only in a process where nothing has loaded the entries yet. The loading tests below fill
// the same globals and do not clear them, and googletest runs the tests of a suite in the order
// they are defined unless told to shuffle, so this one has to stay above them.
TEST(GlEntryPoints, AllVariablesStartNull) {
    for (const Expected& entry : expectedGlEntries) {
        // valueAt is needed because entry.variable is the address of the global and is not null
        // itself; what counts is the pointer stored at that address.
        EXPECT_EQ(valueAt(entry.variable), nullptr) << entry.name;
    }
    for (const Expected& entry : expectedWglEntries) {
        EXPECT_EQ(valueAt(entry.variable), nullptr) << entry.name;
    }
}

// Checks both sides of loading on this platform: the GL names in calledEntries must get a
// function, and the WGL names must not. GL entries outside calledEntries are not asserted on,
// because a driver may lack some extensions and their variables may then be null.
TEST(GlEntryPoints, LoadingResolvesTheCalledEntriesAndNoWglEntryUnderGlx) {
    makeGlTestContext();
    // The context is made first, an order kept by each test here that loads. If an earlier test
    // already filled the table, this call looks nothing up again and the checks read the pointers
    // found then.
    loadGlEntryPoints();
    for (const char* name : calledEntries) {
        const Expected* entry = findExpected(name);
        // Protects the dereference on the next line and catches a name misspelt in calledEntries
        // or left out of expectedGlEntries. In a test body the assertion ends the whole test.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_NE(valueAt(entry->variable), nullptr) << name;
    }
    // Loading the GL entries must leave these alone. WGL is the Windows binding of GL, and under
    // GLX there is nothing for these names to resolve to.
    for (const Expected& entry : expectedWglEntries) {
        EXPECT_EQ(valueAt(entry.variable), nullptr) << entry.name;
    }
    // Asked for directly, the WGL load must report failure through its return value and not end
    // the process. It comes after the loop so that the loop sees what the GL load alone left
    // behind.
    EXPECT_FALSE(loadWglEntryPoints());
}

// A non-null pointer could still lead to the wrong function, so this test calls through several
// variables and asks GL for the effect. Buffers, the blend colour and the active texture unit suit
// this because each can be read back.
TEST(GlEntryPoints, ResolvedEntriesWork) {
    makeGlTestContext();
    loadGlEntryPoints();
    // GL does not hand out 0 as a buffer name, so another value afterwards shows that the call
    // wrote one.
    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    EXPECT_NE(buffer, 0u);
    // Generating only reserves the name. The first bind creates the buffer object, and without it
    // glIsBufferARB would answer false on the next line.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    EXPECT_TRUE(glIsBufferARB(buffer));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDeleteBuffersARB(1, &buffer);
    EXPECT_FALSE(glIsBufferARB(buffer));
    // Names libGL also declares as functions must reach the driver through the variables too.
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Four elements because GL_BLEND_COLOR returns red, green, blue and alpha; a smaller array
    // would be overrun. Starting from zero means that a query which writes nothing leaves 0 in the
    // green slot and fails the check for 0.5.
    GLfloat color[4] = {};
    glGetFloatv(GL_BLEND_COLOR, color);
    // Index 1 is green, the second argument. The four values passed are all different and the
    // initial blend colour is zero throughout, so 0.5 shows both that the call arrived and that
    // this argument kept its place.
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    // Unit 0 is the default, and reading the default back would not show that the call did
    // anything; unit 3 does.
    glActiveTextureARB(GL_TEXTURE3_ARB);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE3_ARB);
    // The active unit is context state that later texture calls depend on, so it goes back to the
    // default.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    // GL keeps an error until it is read, so one check at the end covers the calls above it,
    // though it can't tell which of them failed.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Shows that the lookup is not repeated by clearing one variable after a load and seeing whether
// anything fills it again. glFogCoordfEXT is the probe; the test does not call through it, so null
// does no harm meanwhile.
TEST(GlEntryPoints, LoadingTwiceLooksUpOnce) {
    makeGlTestContext();
    loadGlEntryPoints();
    PFNGLFOGCOORDFEXTPROC resolved = glFogCoordfEXT;
    // Without this the test could pass for the wrong reason: an entry that was never resolved
    // would be null after the second call too, whether or not a lookup took place.
    ASSERT_NE(resolved, nullptr);
    glFogCoordfEXT = nullptr;
    loadGlEntryPoints();
    // EXPECT and not ASSERT, here and below, so that a failure still lets the test reach its last
    // line, which restores the pointer.
    EXPECT_EQ(glFogCoordfEXT, nullptr) << "the second call looked the entries up again";
    // This query loads the table when it is still empty, as QueriesLoadTheTableFirst checks, so it
    // is held to the same rule. Its result is ignored; only a possible second lookup matters.
    hasGlExtension("GL_ARB_vertex_buffer_object");
    EXPECT_EQ(glFogCoordfEXT, nullptr);
    // Later tests in the process share this variable, and loading again would not bring it back,
    // as the checks above show. Left null, it would crash the next caller.
    glFogCoordfEXT = resolved;
}

struct LoadingQuery {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and so convert to it.
    // It takes and returns nothing, which lets queries with different parameters and results share
    // one array.
    void (*call)();
};

// Each lambda drops the query's result, as the test looks only at the side effect on the table. It
// therefore makes no difference whether the driver has the extension that hasGlExtension asks
// about.
const LoadingQuery loadingQueries[] = {
    {"getGlExtensions", [] { getGlExtensions(); }},
    {"getWglExtensions", [] { getWglExtensions(); }},
    {"hasGlExtension", [] { hasGlExtension("GL_ARB_vertex_buffer_object"); }},
};

// Each query runs in a freshly started child, whose table has never been filled.
TEST(GlEntryPoints, QueriesLoadTheTableFirst) {
    // In this style the child starts the test program again and runs just this test, so its
    // globals are back at their initial null. The default style forks the running process, and the
    // child would inherit a table that earlier tests may have filled; emptyBefore would then be
    // false. googletest restores the flag after each test, which is why the next test sets it too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One child per query, because the first query to load fills the table for its whole process
    // and would hide a later one that does not load.
    for (const LoadingQuery& query : loadingQueries) {
        // glBindBufferARB stands for the whole table. The child notes whether it is null after the
        // context is made but before the query, then exits with 0 only if it was null then and is
        // set now. A table filled too early and a query that loads nothing both give 1. _exit ends
        // the child at once, without exit handlers or static destructors, and keeps the statement
        // from returning, which EXPECT_EXIT would count as a failure.
        EXPECT_EXIT(
            {
                makeGlTestContext();
                bool emptyBefore = glBindBufferARB == nullptr;
                query.call();
                _exit(emptyBefore && glBindBufferARB != nullptr ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << query.name;
    }
}

// A list made only of separators (space, comma, semicolon, tab) names no extension. With nothing
// to require, the call must return without loading the table.
TEST(GlEntryPoints, AListWithoutNamesIsNotLookedAt) {
    // The fresh process matters here too: after a load in the parent, a forked child would find
    // glBindBufferARB set and exit with 2 even though the calls did nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit codes tell the outcomes apart: 0 means both calls returned and the table is still
    // empty, 2 means they returned but the table was filled. The null check after the calls is
    // needed because returning alone would not show that no lookup took place.
    EXPECT_EXIT(
        {
            // No context either: a lookup would find nothing and end the process with 1.
            requireGlExtensions("");
            requireGlExtensions(" ,;\t ;;");
            _exit(glBindBufferARB == nullptr ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}
