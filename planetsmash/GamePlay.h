// The planet-smash game screen's frame: GamePlayManagers (screen buttons,
// analytics, rewarded weapon unlocks), ProjectsEnableDisable (the nine weapon
// category tabs), RewardedAdUnlockProjectile (the lock overlay on a weapon
// button, keyed by the button picture's name), and the motion components
// RotateWithFingerKosmar (turn the planet by dragging on it), RotateWithTouch
// (spin with a horizontal swipe) and LookToward.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "planetsmash/PointerPress.h"
#include "shell/SceneName.h"

namespace sandsmash {

enum class Attack : int32_t { Attack1 = 0, Attack2, Attack3, Attack4, Attack5, Attack6, Attack7, Attack8, Attack9 };
inline constexpr int kAttackCount = 9;

class GamePlayManagers : public Component {
public:
    static inline Handle<GamePlayManagers> GAMEMANAGERKosmar;

    std::vector<Handle<GameObject>> Attacks;  // one panel per Attack value
    Handle<GameObject> InternectConnectPanel;
    Handle<GameObject> RewardedVideoShowPanel;
    std::string PlayerPrefProjectile;
    Handle<GameObject> RewardedProjectile;
    Handle<AudioSource> ButtonSFX;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowPurcaseProjectileButton();
    void ShowRewardedAd();
    void CompleteMethod2();
    void HomeKosmar();
    void RestartKosmar();
    void ResetPlannetKosmar();
    void ClearCacheGameKosmar();

    void PlayClick();
    const char* TypeName() const override { return "GamePlayManagers"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Leave(SceneName scene);
};

class ProjectsEnableDisable : public Component {
public:
    Attack AttackNumber = Attack::Attack1;

    void Start() override;
    void OnClick();
    const char* TypeName() const override { return "ProjectsEnableDisable"; }
    void DumpFields(nlohmann::json& out) const override;
};

class RewardedAdUnlockProjectile : public Component {
public:
    std::string name;  // the preference key: the weapon button picture's name

    void OnEnable() override;
    void ShowPanel();
    const char* TypeName() const override { return "RewardedAdUnlockProjectile"; }
    void DumpFields(nlohmann::json& out) const override;
};

class RotateWithFingerKosmar : public Component, public PointerPressHandler {
public:
    float rotSpeed = 30;

    void OnMouseDrag() override;
    const char* TypeName() const override { return "RotateWithFingerKosmar"; }
};

class RotateWithTouch : public Component {
public:
    float speed = 10;

    void Update() override;
    const char* TypeName() const override { return "RotateWithTouch"; }
};

class LookToward : public Component {
public:
    Handle<GameObject> Target;

    void Update() override;
    const char* TypeName() const override { return "LookToward"; }
};

}  // namespace sandsmash
