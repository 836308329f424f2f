// The stack-ball ball and the rings it smashes. The ball bounces on the ring it
// lands on; while the finger is held it is driven down and breaks that ring
// into flying parts; landing on a deadly part while smashing ends the run,
// unless a long hold has charged invincibility. `StackController` is one ring,
// `StackPartController` one of its parts (tagged "enemy" or "plane").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/physics3d/Physics3D.h"

namespace sandsmash {

class AudioClip;
class MeshRenderer;
namespace ui {
class Image;
}

enum class PlayerState { Prepare = 0, Playing = 1, Died = 2, Finish = 3 };
const char* ToString(PlayerState s);

class StackPartController;

class StackController : public Component {
public:
    std::vector<Handle<StackPartController>> stackPartControlls;

    void ShatterAllParts();

    const char* TypeName() const override { return "StackController"; }

private:
    Routine RemoveAfter(float seconds);
};

class StackPartController : public Component {
public:
    Handle<Rigidbody> rigidBody;
    Handle<MeshRenderer> meshRender;
    Handle<StackController> stackController;
    Handle<Collider> collider;

    void Awake() override;
    void Shatter();
    void RemoveAllChilds();

    const char* TypeName() const override { return "StackPartController"; }
};

class Player : public Component, public CollisionHandler3D {
public:
    Handle<Rigidbody> rb;
    float currentTime = 0;
    bool smash = false;
    bool invincible = false;
    int currentBrokenStacks = 0;
    int totalStacks = 0;
    Handle<GameObject> invicnbleObj;
    Handle<ui::Image> invincibleFill;
    Handle<GameObject> fireEffect;
    std::string winEffect;     // template names
    std::string splashEffect;
    PlayerState playerState = PlayerState::Prepare;
    std::shared_ptr<AudioClip> bounceOffClip, deadClip, winClip, destoryClip, iDestroyClip;

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& c) override;
    void OnCollisionStay(const Collision& c) override;
    void IncreaseBrokenStacks();

    const char* TypeName() const override { return "Player"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Bounce();
    void LeaveSplash(GameObject& touched);
    void TrackPress();
    // A press that began on a button (home in the bar) drives no smash.
    bool pressOnButton_ = false;
    int64_t pressFrame_ = -1;
};

}  // namespace sandsmash
