// Fills the engine's scene build list (app/Scenes.cpp).
#pragma once

namespace sandsmash {

class Engine;
void RegisterScenes(Engine& engine);

}  // namespace sandsmash
