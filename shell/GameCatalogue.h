// The collection's games as the menus, the placeholder scenes and the house
// ads present them: title, tagline, colours and a small flat illustration.
#pragma once

#include <string>
#include <vector>

#include "common/Color.h"
#include "engine/services/Ads.h"
#include "shell/SceneName.h"

namespace sandsmash {

class GameObject;

struct GameInfo {
    SceneName scene;
    const char* title;
    const char* tagline;
    Rgba color;      // the card
    Rgba colorDeep;  // its gradient's lower end, shadows
};

// Sandbox, Sand Ball, Planet Smash, Stack Ball, City Smash.
const std::vector<GameInfo>& Games();
const GameInfo* FindGame(SceneName scene);

// The city areas the mode-selection screen offers (their index is "CityArea").
const std::vector<const char*>& CityAreaNames();

// A flat illustration of the game, centred in `parent`, about `size` UI units wide.
void AddGameArt(GameObject* parent, SceneName game, float size);

// What the house ads promote: every game of the collection.
std::vector<ads::HouseAdCreative> HouseAdCreatives();

}  // namespace sandsmash
