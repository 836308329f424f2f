/*
 * Drains SDL's event queue and turns the events into Input feeds, while quit and size changes go
 * back to the caller through the result struct. Mouse events arrive in window units and touches as
 * fractions, both measured from the top, and both leave as drawable pixels measured from the
 * bottom. SDL's touch ids are mapped to small integers in one table that outlives a pump: a press
 * adds an entry, a lift removes it and a reset empties the table.
 */
#include "engine/input/SdlEvents.h"

#include <SDL2/SDL.h>

#include <map>

#include "engine/input/Input.h"

namespace sandsmash {

namespace {

std::map<SDL_FingerID, int>& Fingers() {
    static std::map<SDL_FingerID, int> fingers;
    return fingers;
}

// Without create an unknown touch gives -1, so a move or lift with no recorded press (say, after
// ResetSdlFingers) is dropped by the callers.
int FingerIdFor(SDL_FingerID f, bool create) {
    auto& m = Fingers();
    auto it = m.find(f);
    if (it != m.end()) return it->second;
    if (!create) return -1;
    // The lowest id not in use, as phones number fingers.
    int id = 0;
    // With 0 and 2 taken, 0 fails, 1 is free and the scan stops there.
    for (;;) {
        bool taken = false;
        for (auto& [k, v] : m) taken = taken || v == id;
        if (!taken) break;
        ++id;
    }
    m[f] = id;
    return id;
}

// The range checks need KeyCode to keep letters, digits and function keys in SDL's order without
// gaps: SDLK_c is A + 2. Keys not listed become None.
KeyCode FromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_MINUS: return KeyCode::Minus;
        case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_COMMA: return KeyCode::Comma;
        case SDLK_PERIOD: return KeyCode::Period;
        case SDLK_SLASH: return KeyCode::Slash;
        case SDLK_AC_BACK: return KeyCode::Back;
        default: return KeyCode::None;
    }
}

}  // namespace

void ResetSdlFingers() { Fingers().clear(); }

// The flags in out are set here but not cleared, so the caller starts each pump with a fresh
// struct.
void PumpSdlEvents(SDL_Window* window, SdlPumpResult& out) {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    if (window) {
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
    }
    // On a high-density screen a window 800 wide may have a drawable 1600 wide: sx is 2 and mouse
    // x 100 becomes 200. A size of zero falls back to 1 instead of dividing by it.
    float sx = ww > 0 ? float(dw) / ww : 1, sy = wh > 0 ? float(dh) / wh : 1;
    auto mouse = [&](int x, int y) { return Vec2{x * sx, dh - y * sy}; };
    auto finger = [&](float fx, float fy) { return Vec2{fx * dw, (1 - fy) * dh}; };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.quit = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    out.resized = true;
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) Input::FeedMouseMove(mouse(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                // Other buttons become -1 and are not fed.
                int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                        : e.button.button == SDL_BUTTON_RIGHT ? 1
                        : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                              : -1;
                if (b >= 0)
                    Input::FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, mouse(e.button.x, e.button.y));
                break;
            }
            case SDL_MOUSEWHEEL:
                if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                    // A flipped wheel reports its steps with the opposite sign; this turns them
                    // back.
                    float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                    Input::FeedWheel({e.wheel.x * flip, e.wheel.y * flip});
                }
                break;
            case SDL_FINGERDOWN:
                Input::FeedPointerDown(FingerIdFor(e.tfinger.fingerId, true), finger(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERMOTION: {
                int id = FingerIdFor(e.tfinger.fingerId, false);
                if (id >= 0) Input::FeedPointerMove(id, finger(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_FINGERUP: {
                int id = FingerIdFor(e.tfinger.fingerId, false);
                if (id >= 0) {
                    // FeedPointerUp takes no position, so the place of the lift goes in first as a
                    // move.
                    Input::FeedPointerMove(id, finger(e.tfinger.x, e.tfinger.y));
                    Input::FeedPointerUp(id);
                    // Frees the id for the next press; it has to come after the feeds that use it.
                    Fingers().erase(e.tfinger.fingerId);
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Key repeats are left out, so a held key gives a single down.
                if (!e.key.repeat) Input::FeedKey(FromSdl(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                break;
            default: break;
        }
    }
}

}  // namespace sandsmash
