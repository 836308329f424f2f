// Fills the engine's scene build list (app/Scenes.cpp).
#pragma once

#include <string>

namespace sandsmash {

class Engine;
void RegisterScenes(Engine& engine);

inline constexpr const char* kEntrySceneName = "Entry";

// Whether a run whose --scene option is `scene` opens the main menu: a plain
// start does, and so does one naming the entry scene, where every start begins.
inline bool StartsAtMainMenu(const std::string& scene) { return scene.empty() || scene == kEntrySceneName; }

}  // namespace sandsmash
