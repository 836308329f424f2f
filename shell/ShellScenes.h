// Scene builders of the app shell, for the program's build list:
//   BuildEntryScene      the first scene: the loader with its loading panel, the
//                        analytics and remote-config components, the ad controllers,
//                        the back action (BackNavigation)
//   BuildMainMenu        "MainMenu": play, rate us, privacy, no ads, settings sliders
//                        (and quit, with the back key's quit question, outside a page)
//   BuildModeSelection   "ModeSelection": one card per game, city areas, home, and
//                        the interstitial point (ShowAdInter) between games
#pragma once

#include "engine/core/Scene.h"

namespace sandsmash {

void BuildEntryScene(SceneBuild& build);
void BuildMainMenu(SceneBuild& build);
void BuildModeSelection(SceneBuild& build);

}  // namespace sandsmash
