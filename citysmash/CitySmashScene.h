// The CitySmash scene: the three city areas (only the stored one is shown),
// the projectiles, the camera that frames the area on any screen shape, the
// heads-up bar with home, reset, area and projectile buttons, the unlock panel,
// dust and crash sound when something breaks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "citysmash/CityArea.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/fracture/Breakable.h"

namespace sandsmash {

class SceneBuild;
class GameObject;
class AudioSource;
class AudioClip;
class Camera;
class MouseInstantiate;
namespace ui {
class Text;
class Image;
}

void BuildCitySmash(SceneBuild& build);

// One area's root: points the main camera at the area when it is shown.
class CityAreaView : public Component {
public:
    Vec3 cameraPosition, cameraTarget;
    std::string areaName;
    void OnEnable() override;
    const char* TypeName() const override { return "CityAreaView"; }
};

// Keeps the city in view whatever the screen's shape: the horizontal field
// of view stays wide enough on tall phones.
class CityCamera : public Component {
public:
    float minHorizontalFov = 54, minVerticalFov = 64;
    void LateUpdate() override;
    const char* TypeName() const override { return "CityCamera"; }
};

// Dust and sound for a break; a short-lived object per break.
class CityEffects : public Component {
public:
    static inline Handle<CityEffects> instance;
    Handle<AudioSource> crashSource;
    std::shared_ptr<AudioClip> crashClip;

    void Awake() override;
    void OnDestroy() override;
    void Broken(const fracture::BreakEvent& e);
    const char* TypeName() const override { return "CityEffects"; }
};

// Draws a projectile no nearer to the camera than `nearDistance`: a throw
// starts on the camera's near plane (and a held finger starts it again every
// frame), where the body would fill the view. While the body is closer, its
// `visual` child is drawn on the same line of sight at that depth; farther
// out the visual sits on the body again. Only the picture moves, not the body.
class ProjectileView : public Component {
public:
    Handle<GameObject> visual;
    float nearDistance = 8;
    void LateUpdate() override;
    // Where the visual of a body at `position` is drawn for this camera.
    static Vec3 VisualPosition(Vec3 position, Vec3 cameraPosition, Vec3 cameraForward, float nearDistance);
    const char* TypeName() const override { return "ProjectileView"; }
};

// The heads-up texts: area title, projectile name, changes left.
class CitySmashHud : public Component {
public:
    Handle<MouseInstantiate> game;
    Handle<ui::Text> title, projectileName, changesLeft;
    Handle<ui::Image> changesBadge, lockIcon;
    void LateUpdate() override;
    const char* TypeName() const override { return "CitySmashHud"; }

private:
    float refresh_ = 0;
};

// The crash: a crack, a rumble and falling debris, made once.
std::shared_ptr<AudioClip> CrashClip();

}  // namespace sandsmash
