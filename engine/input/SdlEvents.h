// The desktop backend: SDL's event queue turned into Input feeds (mouse in
// drawable pixels with the origin at the bottom left, touches with small
// reusable finger ids, keys), plus what the program loop needs to know.
#pragma once

struct SDL_Window;

namespace sandsmash {

struct SdlPumpResult {
    bool quit = false;     // the window was closed
    bool resized = false;  // the drawable size changed
};

// Reads every pending SDL event. Touches that SDL also reports as mouse
// events are taken once, as touches.
void PumpSdlEvents(SDL_Window* window, SdlPumpResult& out);
// Forgets the finger ids handed out so far.
void ResetSdlFingers();

}  // namespace sandsmash
