#include "engine/render/Window.h"

#include <SDL2/SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Gl.h"
#include "engine/render/Screen.h"

// Leak checking (AddressSanitizer builds): the GL driver, SDL and the font
// shaper keep allocations for the life of the process by design. Only the
// system libraries are named here; our own code is still checked.
// The leak checker's walk over each thread's dynamic TLS can meet a stale entry of a
// library unloaded at run time and crash its tracer (no report, a failed run): it skips
// that walk and still scans stacks, static TLS, globals and the heap.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n"
           "leak:libharfbuzz\n"
           "leak:libfreetype\n"
           "leak:libfontconfig\n"
           "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libglapi\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           "leak:libdbus\n"
           "leak:libubsan\n";
}

namespace sandsmash {

namespace {

struct Attempt {
    bool gles;
    int samples;
};

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowDef& def, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        Log::Error("%s", why.c_str());
        if (error) *error = why;
        return nullptr;
    };
    if (def.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("Cannot start the video system: ") + SDL_GetError());
    // Hold one reference to the GL library for the process, so closing the last
    // window does not unload the driver (and the next one load it again).
    static bool glLibraryHeld = false;
    if (!glLibraryHeld) glLibraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;

    std::unique_ptr<Window> w(new Window());
    w->headless_ = def.headless;
    w->pixelRatio_ = def.pixelRatio;
#ifdef __EMSCRIPTEN__
    // WebGL 2 is OpenGL ES 3.0; asking for desktop GL there would get the desktop shaders.
    const bool preferGles = true;
    // On a dense screen (two or more device pixels per CSS pixel) edges are already
    // fine, and multisampling a phone-sized drawing buffer costs more than it shows.
    const int msaa = emscripten_get_device_pixel_ratio() >= 2 ? 0 : def.msaa;
#else
    const bool preferGles = def.preferGles;
    // A headless run draws on the software rasteriser, where 4x multisampling
    // costs 1.7 to 2.7 times the frame.
    const int msaa = def.headless ? 0 : def.msaa;
#endif
    std::string lastError;
    // Desktop GL first, then GLES; with multisampling first, then without.
    auto create = [&](int samples) {
        std::vector<Attempt> attempts;
        const bool order[2] = {preferGles, !preferGles};
        for (bool gles : order) {
            if (samples > 0) attempts.push_back({gles, samples});
            attempts.push_back({gles, 0});
        }
        for (const Attempt& a : attempts) {
            SDL_GL_ResetAttributes();
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                                a.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.gles ? 0 : 3);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.samples > 0 ? 1 : 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.samples);
            Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
            if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
            if (def.headless) flags |= SDL_WINDOW_HIDDEN;
            w->window_ = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          def.width, def.height, flags);
            if (!w->window_) {
                lastError = SDL_GetError();
                continue;
            }
            w->context_ = SDL_GL_CreateContext(w->window_);
            if (!w->context_) {
                lastError = SDL_GetError();
                SDL_DestroyWindow(w->window_);
                w->window_ = nullptr;
                continue;
            }
            w->gles_ = a.gles;
            w->samples_ = a.samples;
            return;
        }
    };
    create(msaa);
    if (!w->context_)
        return fail("Cannot create an OpenGL 3.3 or OpenGL ES 3.0 context (" + lastError + ")");
#ifndef __EMSCRIPTEN__
    if (w->samples_ > 0) {
        // A window on a software rasteriser (no GPU driver) draws without multisampling.
        SDL_GL_MakeCurrent(w->window_, w->context_);
        using GetStringFn = const unsigned char* (*)(unsigned);
        auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = getString ? getString(GL_RENDERER) : nullptr;
        if (name && IsSoftwareRenderer(reinterpret_cast<const char*>(name))) {
            SDL_GL_DeleteContext(static_cast<SDL_GLContext>(w->context_));
            SDL_DestroyWindow(w->window_);
            w->context_ = nullptr;
            w->window_ = nullptr;
            create(0);
            if (!w->context_)
                return fail("Cannot create an OpenGL 3.3 or OpenGL ES 3.0 context (" + lastError + ")");
        }
    }
#endif
    SDL_GL_MakeCurrent(w->window_, w->context_);
    const char* missing = nullptr;
    if (!gl::Load(&missing)) return fail(std::string("The OpenGL context lacks ") + missing);
    SDL_GL_SetSwapInterval(def.vsync && !def.headless ? 1 : 0);
    auto str = [](GLenum e) {
        const GLubyte* s = gl::GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    w->version_ = str(GL_VERSION);
    w->renderer_ = str(GL_RENDERER);
    w->UpdateScreenSize();
    Log::Info("Window %dx%d at pixel ratio %.2f, %s on %s, %d samples%s", w->drawableWidth(), w->drawableHeight(),
              Screen::pixelRatio(), w->version_.c_str(), w->renderer_.c_str(), w->samples_,
              def.headless ? " (headless)" : "");
    return w;
}

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    // The video system stays up for the process: shutting it down unloads the GL
    // driver, and the next window (tests open many) would load it all again.
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

bool Window::IsSoftwareRenderer(const std::string& r) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

void Window::SetSize(int width, int height) {
    if (!window_) return;
    if (headless_) {
        // The offscreen driver keeps a window's drawing surface at its first
        // size: a new window of the new size takes the context over.
        SDL_Window* next = SDL_CreateWindow(SDL_GetWindowTitle(window_), SDL_WINDOWPOS_CENTERED,
                                            SDL_WINDOWPOS_CENTERED, width, height, SDL_GetWindowFlags(window_));
        if (next && SDL_GL_MakeCurrent(next, static_cast<SDL_GLContext>(context_)) == 0) {
            SDL_DestroyWindow(window_);
            window_ = next;
        } else {
            Log::Error("The headless window cannot take %dx%d: %s", width, height, SDL_GetError());
            if (next) SDL_DestroyWindow(next);
            SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
        }
    } else {
        SDL_SetWindowSize(window_, width, height);
    }
    UpdateScreenSize();
}

void Window::UpdateScreenSize() {
    Screen::SetSize(drawableWidth(), drawableHeight());
#ifdef __EMSCRIPTEN__
    // The page's ratio changes with the browser's zoom.
    Screen::SetPixelRatio(static_cast<float>(emscripten_get_device_pixel_ratio()));
#else
    float ratio = pixelRatio_;
    if (ratio <= 0 && !headless_) {
        // The window system's own scaling (drawable larger than the window), else
        // the display's density over the desktop's 96 dpi, in quarter steps.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        ratio = ww > 0 ? float(drawableWidth()) / float(ww) : 1.0f;
        float dpi = 0;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (ratio < 1.25f && SDL_GetDisplayDPI(display < 0 ? 0 : display, &dpi, nullptr, nullptr) == 0 &&
            dpi > 0)
            ratio = std::clamp(std::round(dpi / 96.0f * 4.0f) / 4.0f, 1.0f, 4.0f);
        ratio = std::max(1.0f, ratio);
    }
    Screen::SetPixelRatio(ratio);
#endif
}

void Window::Swap() {
    SDL_GL_SwapWindow(window_);
    // The offscreen driver's swap presents nothing and does not wait: without a
    // finish, the software rasteriser's queued frames pile up in memory.
    if (headless_) gl::Finish();
}

}  // namespace sandsmash
