// The "CharacterSelectionKosmarSmash" scene: the planets of
// assets/planetsmash/planets.json over a star field, one at a time, with the
// selection store's arrows, lock, unlock-by-video and select buttons.
//
// Element names (replays click by name): "LeftButton", "RightButton",
// "SelectedPlayerButton" (select), "WatchAdAndBuyProductButton" (unlock by
// video), "BackButton"; the labels "PlanetName" and "PlanetNameSmall"; the
// lock sign "Lock"; the planets "Planets/<NAME>".
#pragma once

#include "engine/core/Scene.h"

namespace sandsmash {

void BuildCharacterSelectionKosmarSmash(SceneBuild& build);

}  // namespace sandsmash
