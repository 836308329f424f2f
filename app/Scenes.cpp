// The scene build list. Build index 0 is the first scene the program opens.
#include "app/Scenes.h"

#include "app/DemoScene.h"
#include "engine/core/Engine.h"

namespace sandsmash {

void RegisterScenes(Engine& engine) { engine.AddScene(kDemoSceneName, BuildDemoScene); }

}  // namespace sandsmash
