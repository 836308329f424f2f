/*
 * Fills the gl:: function pointers from the current OpenGL context and builds shader programs
 * through them. The header's two macro lists drive the declarations, definitions and loading
 * alike, so a new entry point is added there only. Load must succeed before BuildProgram or a call
 * through the required pointers, which start out null.
 */
#include "engine/render/Gl.h"

#include <SDL2/SDL.h>

namespace sandsmash::gl {

#define SANDSMASH_GL_DEFINE(type, name) type name = nullptr;
SANDSMASH_GL_FUNCTIONS(SANDSMASH_GL_DEFINE)
SANDSMASH_GL_OPTIONAL_FUNCTIONS(SANDSMASH_GL_DEFINE)
#undef SANDSMASH_GL_DEFINE

bool Load(const char** missing) {
// Stops at the first missing function, leaving the pointers after it unloaded.
#define SANDSMASH_GL_LOAD(type, name)                                                  \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                  \
    if (!name) {                                                                       \
        if (missing) *missing = "gl" #name;                                            \
        return false;                                                                  \
    }
    SANDSMASH_GL_FUNCTIONS(SANDSMASH_GL_LOAD)
#undef SANDSMASH_GL_LOAD
#define SANDSMASH_GL_LOAD_OPTIONAL(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    SANDSMASH_GL_OPTIONAL_FUNCTIONS(SANDSMASH_GL_LOAD_OPTIONAL)
#undef SANDSMASH_GL_LOAD_OPTIONAL
    // Mapping needs both halves.
    if (!MapBufferRange || !UnmapBuffer) {
        // When only one was found both become null, so testing either is enough.
        MapBufferRange = nullptr;
        UnmapBuffer = nullptr;
    }
    return true;
}

namespace {

unsigned CompileStage(GLenum type, const std::string& source, std::string& error) {
    unsigned s = CreateShader(type);
    const char* src = source.c_str();
    ShaderSource(s, 1, &src, nullptr);
    CompileShader(s);
    int okFlag = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &okFlag);
    if (!okFlag) {
        char log[2048];
        GetShaderInfoLog(s, sizeof log, nullptr, log);
        // Copied out of the local buffer, which holds at most 2047 characters of the log.
        error = log;
        DeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

unsigned BuildProgram(const std::string& header, const char* vertex, const char* fragment, std::string& error,
                      bool* linkFailed) {
    // Reset first, so a compile failure leaves it false.
    if (linkFailed) *linkFailed = false;
    unsigned v = CompileStage(GL_VERTEX_SHADER, header + vertex, error);
    if (!v) return 0;
    unsigned f = CompileStage(GL_FRAGMENT_SHADER, header + fragment, error);
    if (!f) {
        DeleteShader(v);
        return 0;
    }
    unsigned p = CreateProgram();
    AttachShader(p, v);
    AttachShader(p, f);
    LinkProgram(p);
    // Attached shaders are only marked for deletion here and go away with the program, so the
    // caller has just the program to delete.
    DeleteShader(v);
    DeleteShader(f);
    int okFlag = 0;
    GetProgramiv(p, GL_LINK_STATUS, &okFlag);
    if (!okFlag) {
        char log[2048];
        GetProgramInfoLog(p, sizeof log, nullptr, log);
        error = log;
        if (linkFailed) *linkFailed = true;
        DeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace sandsmash::gl
