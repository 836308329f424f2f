// Planet smash's weapons and planet damage.
//
// MagicFireProjectileKosmar (one per game screen, reached through
// FIREPROJECTILEKosmar) holds which weapon kind is chosen, launches one
// projectile at a time toward the pressed part, keeps the parts still standing
// in PlannetParts, shows the share left as "N %" and collapses the planet once
// fewer than 60 parts remain. MagicProjectileScript flies a projectile toward
// the target marker with MoveTowardPoint, dissolves every part its trigger
// enters and frees the slot 3 s after its first hit (or 5 s after launch).
// PlanetPartPress is the press handler on every part; OnCollistionHit an
// impact effect for objects that hit by contact. MagicBeamScriptKosmar (reached
// through BEAMKosmar) is the beam: a touch switches the chosen beam on, casts
// one ray from the beam's origin toward the aim point and dissolves the part it
// hits; lifting the finger switches it off.
#pragma once

#include <string>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Mesh.h"
#include "planetsmash/PointerPress.h"

namespace sandsmash {

class LineRenderer;
namespace ui {
class Slider;
class Text;
}  // namespace ui

// The rotation that carries `from` onto `to` (both any length).
Quat FromToRotation(Vec3 from, Vec3 to);
// The rotation whose forward (+z) points along `forward`, up as near `up` as it can.
Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());

class MagicFireProjectileKosmar : public Component {
public:
    static inline Handle<MagicFireProjectileKosmar> FIREPROJECTILEKosmar;

    RaycastHit hit;
    std::vector<Handle<GameObject>> projectiles;
    std::vector<Handle<GameObject>> spawnPosition;
    int currentProjectile = 0;
    Handle<GameObject> Plannets;  // the target marker
    Handle<GameObject> LaserBeamEnd;
    Handle<GameObject> HitScatterParticle;
    Handle<GameObject> HitEffect;
    Handle<GameObject> BeamEndPosition;
    Handle<GameObject> SelectedImage;
    Vec3 impactNormal;
    bool IsProjectileExist = false;
    bool IsLaserSelected = false;
    bool IsProjectileSelected = false;
    float _Speed = 1;
    Handle<ui::Slider> val;
    Handle<GameObject> Plannet;
    std::vector<Handle<GameObject>> PlannetParts;
    Handle<GameObject> BigExplosion;
    Handle<ui::Text> ShowPercentage;
    std::vector<Handle<GameObject>> Parts;
    std::vector<std::shared_ptr<Material>> PlannetMat;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShootProjectile(int number);
    void ShootFire();
    void RemovePlannatPart(GameObject* part);
    void OnSliderChange();
    void GoToCharSelection();

    // "N %" for n parts standing: n / 2 + 1 in whole numbers.
    static std::string PercentageText(int parts);
    static constexpr int kCollapseBelow = 60;

    const char* TypeName() const override { return "MagicFireProjectileKosmar"; }
    void DumpFields(nlohmann::json& out) const override;

    // Puts the highlight frame over the weapon button just pressed (the UI's selection).
    void HighlightSelected();

private:
    Vec3 SpawnPoint() const;
    Quat SpawnRotation() const;
    friend class MagicProjectileScript;
};

// Moves its object toward target at speed, never past it.
class MoveTowardPoint : public Component {
public:
    float speed = 1;
    Handle<GameObject> target;

    void Update() override;
    const char* TypeName() const override { return "MoveTowardPoint"; }
};

class MagicProjectileScript : public Component, public CollisionHandler3D {
public:
    Handle<GameObject> impactParticle;
    Vec3 impactNormal;

    static constexpr float kTimeoutSeconds = 5;
    static constexpr float kReleaseAfterHitSeconds = 3;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    const char* TypeName() const override { return "MagicProjectileScript"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    Routine HideHitEffect();
    Routine Release();
};

// The press handler of a planet part (and of the exposed core).
class PlanetPartPress : public Component, public PointerPressHandler {
public:
    void OnMouseDown() override;
    const char* TypeName() const override { return "PlanetPartPress"; }
};

// A press while a projectile flies is kept as the next shot: once the slot is
// free the marker goes to the pressed place and the projectile is launched.
// One shot waits at most (the last press wins); choosing the beam drops it.
class NextShot : public Component {
public:
    static inline Handle<NextShot> instance;
    Handle<GameObject> part;  // what was pressed

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    bool waiting() const { return part.Get() != nullptr; }
    const char* TypeName() const override { return "NextShot"; }
};

class OnCollistionHit : public Component, public CollisionHandler3D {
public:
    Handle<GameObject> impactParticle;
    Handle<GameObject> projectileParticle;
    Vec3 impactNormal;

    void OnEnable() override;
    void OnCollisionEnter(const Collision& c) override;
    const char* TypeName() const override { return "OnCollistionHit"; }
};

class MagicBeamScriptKosmar : public Component {
public:
    static inline Handle<MagicBeamScriptKosmar> BEAMKosmar;

    std::vector<Handle<GameObject>> beamLines;
    std::vector<Handle<GameObject>> beamStarts;
    std::vector<Handle<GameObject>> beamEnds;
    int currentBeam = 0;
    Handle<GameObject> beamStart, beamEnd, beam;
    Handle<LineRenderer> line;
    float beamEndOffset = 1;
    float textureScrollSpeed = 8;
    float textureLengthScale = 3;
    Handle<ui::Slider> endOffSetSlider, scrollSpeedSlider;
    Handle<ui::Text> textBeamName;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void OnButtonDown(int number);
    void OnButtonUp();
    void OnMouseDownClick();
    void OnMouseUpClick();
    void ShootBeamInDir(Vec3 start, Vec3 dir);
    Routine LasetStart();
    void nextBeam();
    void previousBeam();
    void UpdateEndOffset();
    void UpdateScrollSpeed();

    const char* TypeName() const override { return "MagicBeamScriptKosmar"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void ShowName();
};

}  // namespace sandsmash
