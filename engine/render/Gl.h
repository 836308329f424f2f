// OpenGL entry points, loaded through SDL_GL_GetProcAddress once a context is
// current (no loader library). Called as gl::Clear(...), gl::DrawElements(...).
// Only the functions that OpenGL 3.3 core and OpenGL ES 3.0 share are listed,
// so the renderer runs on either.
#pragma once

#include <GL/glcorearb.h>

#include <string>

#define SANDSMASH_GL_FUNCTIONS(X)                                                   \
    X(PFNGLCLEARPROC, Clear) X(PFNGLCLEARCOLORPROC, ClearColor)                     \
    X(PFNGLCLEARDEPTHFPROC, ClearDepthf) X(PFNGLVIEWPORTPROC, Viewport)             \
    X(PFNGLSCISSORPROC, Scissor) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLDEPTHMASKPROC, DepthMask) \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLCOLORMASKPROC, ColorMask)              \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                \
    X(PFNGLGETERRORPROC, GetError) X(PFNGLGETSTRINGPROC, GetString)                 \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLREADPIXELSPROC, ReadPixels)         \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLFINISHPROC, Finish)                 \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)         \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)   \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)   \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)     \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f)               \
    X(PFNGLUNIFORM3FPROC, Uniform3f) X(PFNGLUNIFORM4FPROC, Uniform4f)               \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)           \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                    \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                            \
    X(PFNGLDRAWELEMENTSPROC, DrawElements) X(PFNGLDRAWARRAYSPROC, DrawArrays)

// Used when the context has them, else null: WebGL 2 has no buffer mapping.
#define SANDSMASH_GL_OPTIONAL_FUNCTIONS(X) \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)

namespace sandsmash::gl {

#define SANDSMASH_GL_DECLARE(type, name) extern type name;
SANDSMASH_GL_FUNCTIONS(SANDSMASH_GL_DECLARE)
SANDSMASH_GL_OPTIONAL_FUNCTIONS(SANDSMASH_GL_DECLARE)
#undef SANDSMASH_GL_DECLARE

// Loads every entry point from the current context; false (naming the first
// missing one in `missing`) when the context lacks a required one.
bool Load(const char** missing);

// Compiles both stages (`header` put in front of each) and links them: the
// program id, or 0 with the driver's log in `error`; `linkFailed` tells a
// failed link from a failed compile.
unsigned BuildProgram(const std::string& header, const char* vertex, const char* fragment, std::string& error,
                      bool* linkFailed = nullptr);

}  // namespace sandsmash::gl
