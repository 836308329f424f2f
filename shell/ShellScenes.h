// Scene builders of the app shell, for the program's build list:
//   BuildEntryScene      the first scene: the loader with its loading panel, the
//                        analytics and remote-config components, the ad controllers,
//                        the back action (BackNavigation)
//   BuildMainMenu        "MainMenu": play, rate us, privacy, no ads, settings sliders
//                        (and quit, with the back key's quit question, outside a page)
//   BuildModeSelection   "ModeSelection": one card per game, city areas, home, and
//                        the interstitial point (ShowAdInter) between games
//   PlaceholderScene     a game that is not built yet: title, "coming soon", home
//                        (to mode selection)
//   EmptyLevelScene      keeps a sand-ball level's build index until the level exists
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "shell/SceneName.h"

namespace sandsmash {

void BuildEntryScene(SceneBuild& build);
void BuildMainMenu(SceneBuild& build);
void BuildModeSelection(SceneBuild& build);
SceneBuilder PlaceholderScene(SceneName game);
SceneBuilder EmptyLevelScene(int levelNumber);

// The home button of a placeholder scene.
class ComingSoon : public Component {
public:
    void Home();
};

}  // namespace sandsmash
