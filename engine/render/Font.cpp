/*
 * Turns UTF-8 text into white images whose alpha is the glyph coverage, and measures text.
 * Rendering and measuring get their font from Get, which first runs Init to start SDL_ttf and find
 * the font files, then opens one font per style and size and keeps it in the shared FontState.
 * Those pointers stay valid until Shutdown; a later call opens the fonts again. The state has no
 * lock, so calls must not overlap between threads.
 */
#include "engine/render/Font.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <filesystem>
#include <map>
#include <utility>

#include "engine/core/Log.h"

#ifndef SANDSMASH_ASSET_DIR
#define SANDSMASH_ASSET_DIR "assets"
#endif

namespace sandsmash::Fonts {

namespace {

struct FontState {
    bool initTried = false, initOk = false;
    bool missingLogged = false;
    std::string paths[2];
    // Keyed by style and clamped pixel size; a null value records a font that failed to open.
    std::map<std::pair<int, int>, TTF_Font*> open;
};

FontState& St() {
    static FontState s;
    return s;
}

std::string FindFile(const char* file) {
    const std::string dirs[] = {std::string(SANDSMASH_ASSET_DIR) + "/fonts/",
                                "/usr/share/fonts/truetype/dejavu/"};
    for (const auto& d : dirs) {
        std::error_code ec;
        // With the error code, a file system error counts as not found instead of throwing.
        if (std::filesystem::exists(d + file, ec)) return d + file;
    }
    return "";
}

bool Init() {
    FontState& s = St();
    if (s.initTried) return s.initOk;
    // Set before the work, so a failure is remembered too: it is logged once and later calls
    // return false at once.
    s.initTried = true;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::Error("Text rendering is off: SDL_ttf failed to start (%s)", TTF_GetError());
        return false;
    }
    s.paths[0] = FindFile("DejaVuSans.ttf");
    s.paths[1] = FindFile("DejaVuSans-Bold.ttf");
    // Bold text falls back to the regular face. A missing regular file still turns text off, even
    // when the bold one exists.
    if (s.paths[1].empty()) s.paths[1] = s.paths[0];
    if (s.paths[0].empty()) {
        Log::Warning("Font DejaVuSans.ttf not found in %s/fonts or /usr/share/fonts/truetype/dejavu; texts are not drawn",
                     SANDSMASH_ASSET_DIR);
        return false;
    }
    s.initOk = true;
    return true;
}

TTF_Font* Get(FontStyle style, int px) {
    if (!Init()) return nullptr;
    // Clamped before the key is made, so sizes 1 and 4 share one font.
    px = std::max(4, std::min(px, 512));
    FontState& s = St();
    auto key = std::make_pair(static_cast<int>(style), px);
    auto it = s.open.find(key);
    if (it != s.open.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(s.paths[static_cast<int>(style)].c_str(), px);
    if (!f) Log::Error("Cannot open font %s: %s", s.paths[static_cast<int>(style)].c_str(), TTF_GetError());
    // A null is stored as well, so a failing font is not retried or logged again until Shutdown
    // clears the map.
    s.open[key] = f;
    return f;
}

}  // namespace

bool Available() { return Init(); }

std::shared_ptr<Image> Render(const std::string& text, FontStyle style, int pixelSize, int wrapWidth,
                              TextAlign align) {
    if (text.empty()) return nullptr;
    TTF_Font* font = Get(style, pixelSize);
    if (!font) return nullptr;
    // Alignment is state of the shared font, so each render sets it; otherwise the previous
    // caller's choice would remain.
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                               : TTF_WRAPPED_ALIGN_RIGHT);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(std::max(0, wrapWidth)));
    if (!surface) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return nullptr;
    auto image = std::make_shared<Image>(rgba->w, rgba->h);
    // A refused size leaves a 1x1 image, and the copy below would write past its end.
    if (image->width() != rgba->w || image->height() != rgba->h) {  // beyond the image limits
        SDL_FreeSurface(rgba);
        return nullptr;
    }
    image->name = "text";
    image->filterMode = FilterMode::Bilinear;
    image->wrapMode = WrapMode::Clamp;
    auto& px = image->mutablePixels();
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // Surfaces run top-down; images bottom-up.
        const auto* row = static_cast<const Rgba8*>(static_cast<const void*>(
            static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch));
        // In a 20-row surface, row 0 goes to image row 19. The source advances by pitch, which may
        // include padding, the image by its width.
        Rgba8* dst = &px[static_cast<size_t>(rgba->h - 1 - y) * rgba->w];
        for (int x = 0; x < rgba->w; ++x) dst[x] = {255, 255, 255, row[x].a};
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

Vec2 Measure(const std::string& text, FontStyle style, int pixelSize, int wrapWidth) {
    if (text.empty()) return {};
    TTF_Font* font = Get(style, pixelSize);
    if (!font) return {};
    // A single line can be measured without drawing it. Wrapping or a newline needs the real
    // layout, so Render runs and its image is dropped.
    if (wrapWidth <= 0 && text.find('\n') == std::string::npos) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    auto img = Render(text, style, pixelSize, wrapWidth, TextAlign::Left);
    return img ? Vec2{static_cast<float>(img->width()), static_cast<float>(img->height())} : Vec2{};
}

int LineHeight(FontStyle style, int pixelSize) {
    TTF_Font* font = Get(style, pixelSize);
    return font ? TTF_FontLineSkip(font) : pixelSize;
}

void Shutdown() {
    FontState& s = St();
    for (auto& [key, f] : s.open)
        if (f) TTF_CloseFont(f);
    s.open.clear();
}

}  // namespace sandsmash::Fonts
