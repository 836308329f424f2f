// Small effect behaviours the planet-smash screens place in their scenes.
//   EffectBurst   plays the particle systems under its object each time the
//                 object is activated and, with a lifetime, deactivates it
//                 afterwards (so activating it again replays it)
//   ScreenFlash   a UI image that flashes in when activated and fades out
//   CameraShake   shakes its object (the camera) for a moment when activated
//   BeamPulse     makes a beam line flicker in width while it is on
//   PartDrift     pushes a collapsing part away from the planet's centre
//   CollapseBlast when activated: the parts drift apart and the camera shakes
//   SoundOnEnable plays a clip each time its object is activated
#pragma once

#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Random.h"

namespace sandsmash {

class EffectBurst : public Component {
public:
    float lifetime = 0;  // seconds until the object hides itself; 0: stays

    void OnEnable() override;
    void OnDisable() override;
    const char* TypeName() const override { return "EffectBurst"; }
};

class ScreenFlash : public Component {
public:
    float peakAlpha = 0.55f;
    float fadeSeconds = 0.35f;
    float shake = 0;  // > 0: shakes the main camera's CameraShake this hard

    void OnEnable() override;
    void Update() override;
    const char* TypeName() const override { return "ScreenFlash"; }

private:
    float age_ = 0;
};

class CameraShake : public Component {
public:
    float amplitude = 0.12f;
    float seconds = 0.35f;

    void Shake(float strength = 1);
    void LateUpdate() override;
    const char* TypeName() const override { return "CameraShake"; }

private:
    RandomSource rng_{0xC0FFEEu};
    Vec3 base_;
    float left_ = 0, strength_ = 1;
    bool shaking_ = false;
};

class BeamPulse : public Component {
public:
    float depth = 0.25f;  // width change, a fraction of the width
    void Update() override;
    const char* TypeName() const override { return "BeamPulse"; }

private:
    float t_ = 0;
};

class PartDrift : public Component {
public:
    Vec3 velocity;          // local units per second
    Vec3 spinAxis{0, 1, 0};
    float spinDegrees = 40;

    void Update() override;
    const char* TypeName() const override { return "PartDrift"; }
};

class CollapseBlast : public Component {
private:
    float age_ = 0;
    Vec3 coreScale_{1, 1, 1};

public:
public:
    std::vector<Handle<GameObject>> parts;
    float speed = 0.45f;  // local units per second, outward
    Handle<GameObject> result;  // shown a moment later
    float resultDelay = 1.8f;
    Handle<GameObject> core;    // shrinks away with the parts
    float coreSeconds = 1.6f;

    void OnEnable() override;
    void Update() override;
    const char* TypeName() const override { return "CollapseBlast"; }
};

// A second line that follows its parent's line (a white-hot core inside a beam).
class BeamCoreFollow : public Component {
public:
    void LateUpdate() override;
    const char* TypeName() const override { return "BeamCoreFollow"; }
};

class AudioClip;
class SoundOnEnable : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;

    void OnEnable() override;
    const char* TypeName() const override { return "SoundOnEnable"; }
};

}  // namespace sandsmash
