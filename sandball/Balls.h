// Balls and what moves them or watches them: the ball itself (inactive balls
// are frozen until an active one touches them), the camera that follows the
// lowest active ball and then glides to the cup, the sink that swallows
// balls, the rotating obstacle, the persistent ball-mesh holder and the
// persistent sound player of the sand-ball levels.
#pragma once

#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/physics2d/Physics2D.h"
#include "gamekit/SingleInstance.h"

namespace sandsmash {

class AudioClip;
class AudioSource;
class Material;
class Mesh;

struct ColorSet {
    std::vector<Rgba> colors;
    // One of the colours, drawn uniformly; opaque black when there are none.
    Rgba GetColor() const;
};

class Ball : public Component, public CollisionListener2D {
public:
    static constexpr float kHitSpeed = 8;  // relative speeds above this make a sound

    ColorSet activeColors;
    Rgba inactiveColor = Rgba::Hex(0xB8B4C8);
    bool isPreactive = false;
    std::shared_ptr<Material> mat;
    Handle<Rigidbody2D> myRB;
    bool isActive = false;

    bool IsActive() const { return isActive; }
    void SetIsActive(bool value);
    void PrepareToDestroy();

    void Awake() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;

    const char* TypeName() const override { return "Ball"; }
    void DumpFields(nlohmann::json& out) const override;
};

class CameraController : public kit::SingleInstance<CameraController> {
public:
    float smooth = 0.5f;
    float offset = 0;
    Handle<Ball> lowestBallPublic;
    Vec3 finishPos;
    bool finished = false;
    Vec3 velocity;
    std::vector<Handle<Ball>> balls;

    // The lowest ball still alive (earlier entries win ties); drops dead entries.
    Ball* LowestBall();
    void AddBall(Ball& ball);
    void RemoveBall(Ball& ball);
    void Finish(Vec3 position);

    void LateUpdate() override;

    // Critically damped smoothing toward target (no speed limit).
    static Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt);

    const char* TypeName() const override { return "CameraController"; }
    void DumpFields(nlohmann::json& out) const override;
};

// The sink: pulls swallowed balls to its centre while shrinking them, then removes them.
class Destroyer : public Component, public CollisionListener2D {
public:
    std::vector<Handle<GameObject>> items;

    void OnTriggerEnter2D(Collider2D& other) override;
    void Update() override;

    const char* TypeName() const override { return "Destroyer"; }
    void DumpFields(nlohmann::json& out) const override;
};

// Turns its body at a constant speed through the physics engine.
class Rotating : public Component {
public:
    float speed = 5;  // degrees per second
    Handle<Rigidbody2D> rb;

    void Awake() override;
    void FixedUpdate() override;

    const char* TypeName() const override { return "Rotating"; }
    void DumpFields(nlohmann::json& out) const override;
};

// Persistent: the mesh every new ball takes.
class BallAssets : public kit::SingleInstance<BallAssets, kit::Lifetime::Persistent> {
public:
    std::vector<std::shared_ptr<Mesh>> meshes;
    int meshIndex = 0;

    std::shared_ptr<Mesh> ballMesh() const;

    const char* TypeName() const override { return "BallAssets"; }
    void DumpFields(nlohmann::json& out) const override;
};

// Persistent: music and the three effects, behind one remembered switch.
class SoundManager : public kit::SingleInstance<SoundManager, kit::Lifetime::Persistent> {
public:
    Handle<AudioSource> sfxSource;
    Handle<AudioSource> musicSource;
    std::shared_ptr<AudioClip> winSound, ballSound, hitSound;
    bool isOn = true;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value);
    void Win();
    void Ball();
    void Hit(float power);

    void Awake() override;
    void Update() override;

    const char* TypeName() const override { return "SoundManager"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void PlayOnce(const std::shared_ptr<AudioClip>& clip, float volume);
};

}  // namespace sandsmash
