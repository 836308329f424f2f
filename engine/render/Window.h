// The program's window and its OpenGL context (SDL2). Portrait 540 x 960 by
// default and resizable. OpenGL 3.3 core is asked for first, OpenGL ES 3.0
// second; the renderer's shaders are written for both.
//
// Headless runs use SDL's offscreen video driver (EGL on Mesa's software
// rasteriser), so rendering and screenshots work with no display. When no
// context can be made, Open returns null and says why: tests that need a
// picture fail on that instead of passing silently.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace sandsmash {

struct WindowDef {
    int width = 540;   // drawable pixels
    int height = 960;
    std::string title = "Sand Smash";
    bool headless = false;
    bool resizable = true;
    bool vsync = true;
    // Samples; dropped when the driver refuses them, in headless runs and on a
    // software rasteriser (where they cost more than the whole frame otherwise).
    int msaa = 4;
    // Device pixels per CSS pixel; 0 takes the display's density (in a browser
    // the page's ratio always wins), and stays unknown headless.
    float pixelRatio = 0;
    bool preferGles = false;  // try OpenGL ES 3.0 before desktop GL (tests of the ES path)
};

class Window {
public:
    static std::unique_ptr<Window> Open(const WindowDef& def, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    bool gles() const { return gles_; }
    bool headless() const { return headless_; }
    const std::string& glVersion() const { return version_; }
    const std::string& glRenderer() const { return renderer_; }
    int drawableWidth() const;
    int drawableHeight() const;
    // Reads the drawable size and the pixel ratio into Screen (call after a resize event).
    void UpdateScreenSize();
    // Asks for a window of width x height (device pixels where the platform
    // scales) and reads the new size into Screen.
    void SetSize(int width, int height);
    int samples() const { return samples_; }
    // Mesa's software rasterisers (llvmpipe, softpipe, swrast) and the like.
    static bool IsSoftwareRenderer(const std::string& glRenderer);
    void Swap();

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
    bool headless_ = false;
    int samples_ = 0;
    float pixelRatio_ = 0;  // asked for; 0: the display's
    std::string version_, renderer_;
};

}  // namespace sandsmash
