// MouseInstantiate: the city-smash controller. Shows the area stored under
// "CityArea", launches the one active projectile from the camera through the
// touched point (every frame a finger is down, once per mouse click), steps
// through the projectiles a limited number of times ("PlanetCounter") before a
// rewarded video must unlock more, and changes area, resets or goes home.
// Events, screen "city_smash_gameplay":
//   set-up      ("city_smash_gameplay", "city_smash_gameplay_started", "city_smash_gameplay_started")
//   leave       ("city_smash_gameplay", "city_smash_gameplay_finished", "city_smash_gameplay_finished")
//
// CitySmashEnableDisable: of its objects, only the one at the number passed stays on.
#pragma once

#include <vector>

#include "common/Vec.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/StoredKeys.h"
#include "shell/SceneName.h"

namespace sandsmash {

class GameObject;

class MouseInstantiate : public Component {
public:
    static constexpr const char* kScreen = "city_smash_gameplay";
    static constexpr const char* kAreaKey = StoredKeys::kCityArea;
    static constexpr const char* kCounterKey = StoredKeys::kPlanetCounter;

    Handle<AudioSource> ClickSound;
    Handle<GameObject> WatchAdToSelect;
    Handle<GameObject> activeProjectile;
    std::vector<Handle<GameObject>> Area;
    std::vector<Handle<GameObject>> Projectiles;
    float speed = 7;

    void Start() override;
    void Update() override;

    void SelectProjectile(int number);
    void WatchAdToSelectNext();
    void CompleteMethod();
    void CitySmash(int number);
    void ResetGame();
    void Home();

    // The area index shown (after the range check), -1 before set-up.
    int activeArea() const { return activeArea_; }

    const char* TypeName() const override { return "MouseInstantiate"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Throw(Vec2 screenPoint);
    void Leave(SceneName next);
    int activeArea_ = -1;
};

class CitySmashEnableDisable : public Component {
public:
    std::vector<Handle<GameObject>> AllAtacks;

    void OnSelectAttack(int number);

    const char* TypeName() const override { return "CitySmashEnableDisable"; }
};

}  // namespace sandsmash
