#include "engine/render/Gl.h"

#include <SDL2/SDL.h>

namespace sandsmash::gl {

#define SANDSMASH_GL_DEFINE(type, name) type name = nullptr;
SANDSMASH_GL_FUNCTIONS(SANDSMASH_GL_DEFINE)
#undef SANDSMASH_GL_DEFINE

bool Load(const char** missing) {
#define SANDSMASH_GL_LOAD(type, name)                                                  \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                  \
    if (!name) {                                                                       \
        if (missing) *missing = "gl" #name;                                            \
        return false;                                                                  \
    }
    SANDSMASH_GL_FUNCTIONS(SANDSMASH_GL_LOAD)
#undef SANDSMASH_GL_LOAD
    return true;
}

}  // namespace sandsmash::gl
