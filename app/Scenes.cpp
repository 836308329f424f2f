// The scene build list. Build index 0 is the first scene the program opens.
//
//   0        the entry scene (loader, loading panel, services, ad controllers)
//   1        MainMenu
//   2 .. 12  the sand-ball levels, opened by build index (level 1 is index 2; 12 is endless)
//   13 ..    the other catalogue scenes, opened by name through the loader
//   last     "Demo", the engine's demonstration screen (--scene Demo)
#include "app/Scenes.h"

#include <string>

#include "app/DemoScene.h"
#include "citysmash/CitySmashScene.h"
#include "engine/core/Engine.h"
#include "planetsmash/GamePlayScene.h"
#include "planetsmash/SelectionScene.h"
#include "sandball/LevelScene.h"
#include "sandbox/FallingSandScene.h"
#include "shell/SceneName.h"
#include "shell/ShellScenes.h"
#include "stackball/StackBallScene.h"

namespace sandsmash {

void RegisterScenes(Engine& engine) {
    engine.AddScene(kEntrySceneName, BuildEntryScene);
    engine.AddScene(ToString(SceneName::MainMenu), BuildMainMenu);
    for (int level = 1; level <= 11; ++level) engine.AddScene("Level" + std::to_string(level), SandBallLevelScene(level + 1));
    engine.AddScene(ToString(SceneName::ModeSelection), BuildModeSelection);
    engine.AddScene(ToString(SceneName::FallingSand), BuildFallingSand);
    engine.AddScene(ToString(SceneName::GamePlayKosmarSmash), BuildGamePlayKosmarSmash);
    engine.AddScene(ToString(SceneName::CitySmash), BuildCitySmash);
    engine.AddScene(ToString(SceneName::CharacterSelectionKosmarSmash),
                    BuildCharacterSelectionKosmarSmash);
    engine.AddScene(ToString(SceneName::StackBall), BuildStackBall);
    engine.AddScene(ToString(SceneName::Loader), BuildSandBallLoader);
    engine.AddScene(kDemoSceneName, BuildDemoScene);
}

}  // namespace sandsmash
