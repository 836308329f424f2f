// The demonstration screen the program opens until the game scenes are in
// the build list: sprites, a lit mesh, a line, world text, flames, UI widgets
// (a button that plays a chime and throws confetti, a volume slider, a bar, a
// gauge, icon buttons) and sparks where the player taps outside the UI.
#pragma once

#include "engine/core/Scene.h"

namespace sandsmash {

inline constexpr const char* kDemoSceneName = "Demo";
void BuildDemoScene(SceneBuild& build);

}  // namespace sandsmash
