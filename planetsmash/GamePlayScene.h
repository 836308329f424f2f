// The "GamePlayKosmarSmash" scene: the planet stored in
// "currentSelectedPlayer", split into 198 parts, over a star field; the beam
// and projectile weapons; the nine weapon tabs with their panels and lock
// overlays; the percentage; home, restart and new-planet buttons.
//
// Element names (replays click by name): "HomeButton", "RestartButton",
// "ResetPlannetButton", "GoToCharSelectionButton", tabs "Attack1Button" ..
// "Attack9Button", weapon buttons "<Weapon>Button" (the picture names below),
// lock overlays "<Weapon>Lock", the unlock panel "RewardedVideoShowPanel" with
// "ShowRewardedAdButton" and "CloseRewardedPanelButton", the speed slider
// "SpeedSlider", the percentage "ShowPercentage".
#pragma once

#include <vector>

#include "common/Color.h"
#include "engine/core/Handle.h"
#include "engine/core/Scene.h"
#include "planetsmash/PlanetLook.h"

namespace sandsmash {

class GameObject;

struct WeaponKind {
    const char* label;    // shown under the button
    const char* picture;  // the button picture's name: its unlock key and its button's name
    int tab;              // Attack value (0..8)
    Rgba core, glow;
    float size;           // projectile radius, or beam width
    bool rewarded;        // locked until a rewarded video
};

// The projectile kinds in ShootProjectile order, and the beam kinds in OnButtonDown order (tab Attack6).
const std::vector<WeaponKind>& ProjectileKinds();
const std::vector<WeaponKind>& BeamKinds();
// The tabs' titles, Attack1 .. Attack9.
const char* AttackTitle(int tab);

void BuildGamePlayKosmarSmash(SceneBuild& build);

// The planet's 198 parts as children of `planet` (whose scale is the radius):
// mesh, a placeholder material, mesh collider, dissolve effect and press handler each.
std::vector<Handle<GameObject>> CreatePlanetParts(GameObject* planet, const PlanetLook& look);

}  // namespace sandsmash
