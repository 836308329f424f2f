// The program: start-up (data directory, log file, preferences, services,
// window, renderer, sound), the frame loop the platform drives, replays,
// screenshots, scene dumps and shut-down. main() parses the options and calls
// RunApp with the function that fills the engine's scene build list.
//
// Each frame: SDL events and the replay's due commands feed Input, then the
// engine runs its frame (input -> fixed steps -> Update -> routines -> LateUpdate
// -> render) and the picture is presented. Headless runs use a fixed frame time.
#pragma once

#include <functional>

#include "app/Options.h"

namespace sandsmash {

class Engine;

// Returns the exit status (0 done, 1 start-up failed, 2 bad replay).
int RunApp(const AppOptions& options, const std::function<void(Engine&)>& registerScenes);

}  // namespace sandsmash
