/*
 * Runs the ball's side of the game from held presses and physics contacts. FixedUpdate drives the
 * ball down while a press is held, the collision callbacks then decide between a bounce, a broken
 * ring, death and the finish, and Update charges or drains invincibility. A broken ring leaves the
 * column, reports itself to the player for the score and throws its parts. The state is shared
 * with GameUI, which sets Playing, while the player sets Died and Finish.
 */
#include "stackball/Player.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "stackball/GameUI.h"
#include "stackball/LevelSpawner.h"
#include "stackball/ScoreManager.h"

namespace sandsmash {

namespace {
constexpr Rgba kRed{1, 0, 0, 1};

// Null when there is no child, no renderer or no material. The renderer keeps ownership, so the
// pointer is for immediate use.
Material* FirstChildMaterial(const GameObject& go) {
    if (go.children().empty()) return nullptr;
    auto* mr = go.children().front()->GetComponent<MeshRenderer>();
    return mr ? mr->material.get() : nullptr;
}

// The scene's one object of a type, looked up again only once the last one found
// is gone: contacts ask for it many times a second, and a search walks the scene.
template <class T>
T* FindInScene() {
    // One cache exists per type and outlives the scene. A reload destroys the object, which
    // empties the handle and brings a new search. A type that is not found is searched for again
    // on the next call.
    static Handle<T> cache;
    if (T* t = cache.Get()) return t;
    T* t = Engine::Current()->FindObjectOfType<T>();
    cache = t;
    return t;
}

void PlaySound(const std::shared_ptr<AudioClip>& clip, float volume) {
    if (SoundManagerStack* s = SoundManagerStack::instance.Get()) s->PlaySoundFX(clip, volume);
}
}  // namespace

const char* ToString(PlayerState s) {
    switch (s) {
        case PlayerState::Prepare: return "Prepare";
        case PlayerState::Playing: return "Playing";
        case PlayerState::Died: return "Died";
        case PlayerState::Finish: return "Finish";
    }
    return "?";
}

// ---------------------------------------------------------------- rings

void StackController::ShatterAllParts() {
    // A ring still on the column is counted once; later hits only shatter again.
    if (gameObject()->parent()) {
        // Leaving the parent takes the ring off the turning column and makes the test above fail
        // for later hits.
        gameObject()->SetParent(nullptr);
        if (Player* p = FindInScene<Player>()) p->IncreaseBrokenStacks();
    }
    for (auto& h : stackPartControlls)
        if (StackPartController* part = h.Get()) part->Shatter();
    // Gives the parts one second to fly before the ring is destroyed.
    StartRoutine(RemoveAfter(1.0f));
}

Routine StackController::RemoveAfter(float seconds) {
    co_await Wait(seconds);
    Destroy(gameObject());
}

void StackPartController::Awake() {
    rigidBody = GetComponent<Rigidbody>();
    meshRender = GetComponent<MeshRenderer>();
    collider = GetComponent<Collider>();
    if (GameObject* p = gameObject()->parent()) stackController = p->GetComponent<StackController>();
}

void StackPartController::Shatter() {
    Rigidbody* rb = rigidBody.Get();
    if (!rb) return;
    // A kinematic body ignores forces, so this has to come before the impulse.
    rb->SetKinematic(false);
    // With its collider off, a flying part no longer stops the ball, which can go on to the ring
    // below.
    if (Collider* c = collider.Get()) c->SetEnabled(false);
    GameObject* ring = gameObject()->parent();
    Vec3 p = ring ? ring->transform.position() : transform().position();
    // The parts' meshes are built around the ring's axis, so a part's own position says nothing
    // about its side. The centre of its rendered bounds does.
    float boundsX = meshRender.Get() ? meshRender->bounds().center.x : transform().position().x;
    // Pushes away from the axis: with the ring at x = 0 and the part's centre at 0.8, the
    // difference is negative and the push goes to +x.
    Vec3 side = p.x - boundsX < 0 ? Vec3{1, 0, 0} : Vec3{-1, 0, 0};
    // One unit sideways to 1.5 up throws the part at about 56 degrees above the horizontal.
    Vec3 d = (side + Vec3{0, 1.5f, 0}).Normalized();
    int force = Random::Range(20, 35);
    int torque = Random::Range(110, 180);
    rb->AddForceAtPosition(d * float(force), p, ForceMode::Impulse);
    rb->AddTorque({-float(torque), 0, 0}, ForceMode::Force);
    rb->SetVelocity({0, -1, 0});
}

void StackPartController::RemoveAllChilds() {
    while (!gameObject()->children().empty()) gameObject()->children().front()->SetParent(nullptr);
}

// ---------------------------------------------------------------- ball

void Player::Awake() {
    rb = GetComponent<Rigidbody>();
    currentBrokenStacks = 0;
}

void Player::Start() {
    // Counted in Start because the spawner creates the rings in its Awake. The total is the
    // divisor of the progress bar.
    totalStacks = static_cast<int>(Engine::Current()->FindObjectsOfType<StackController>().size());
}

// Whether this frame's press began on a button, decided once per press (the
// physics steps of a frame run before its update).
void Player::TrackPress() {
    if (!Input::GetMouseButtonDown(0) || pressFrame_ == Time::frameCount()) return;
    // Marks the frame as handled, so whichever of FixedUpdate and Update comes first does the
    // raycast. The answer stays valid for the whole hold, until the next press.
    pressFrame_ = Time::frameCount();
    GameUI* gameUi = FindInScene<GameUI>();
    pressOnButton_ = gameUi && gameUi->IgnoreUI();
}

void Player::Update() {
    TrackPress();
    if (playerState == PlayerState::Playing) {
        if (Input::GetMouseButtonDown(0) && !pressOnButton_) smash = true;
        if (Input::GetMouseButtonUp(0)) smash = false;
        GameObject* fire = fireEffect.Get();
        const float dt = Time::deltaTime();
        if (invincible) {
            // Drains whether or not the finger is down: a full charge of 1 lasts 1 / 0.35, about
            // 2.9 seconds.
            currentTime -= 0.35f * dt;
            if (fire && !fire->activeSelf()) fire->SetActive(true);
        } else {
            if (fire && fire->activeSelf()) fire->SetActive(false);
            // A steady hold fills the charge in 1 / 0.8 = 1.25 seconds, and a full second of
            // release takes 0.5 away.
            currentTime += smash ? 0.8f * dt : -0.5f * dt;
        }
        ui::Image* fill = invincibleFill.Get();
        if (GameObject* bar = invicnbleObj.Get()) {
            // The bar appears at 0.3, after 0.375 seconds of holding from empty. Red marks
            // invincibility, so the bar stays while the charge drains below 0.3.
            bool show = currentTime >= 0.3f || (fill && fill->color == kRed);
            if (bar->activeSelf() != show) bar->SetActive(show);
        }
        // Invincibility starts at 1 and ends at 0, not at the first drop below 1. Clamping at both
        // ends keeps surplus charge from prolonging it.
        if (currentTime >= 1) {
            currentTime = 1;
            invincible = true;
            if (fill) fill->color = kRed;
        } else if (currentTime <= 0) {
            currentTime = 0;
            invincible = false;
            if (fill) fill->color = Rgba::White();
        }
        if (GameObject* bar = invicnbleObj.Get(); bar && bar->activeInHierarchy() && fill)
            fill->fillAmount = currentTime;
    }
    if (playerState == PlayerState::Finish && Input::GetMouseButtonDown(0))
        if (LevelSpawner* spawner = FindInScene<LevelSpawner>()) spawner->NextLevel();
}

void Player::FixedUpdate() {
    Rigidbody* body = rb.Get();
    if (!body) return;
    // Physics steps come before Update in a frame, so the press must be judged here before it can
    // drive the ball.
    TrackPress();
    if (playerState == PlayerState::Playing && Input::GetMouseButton(0) && !pressOnButton_) {
        smash = true;
        // Sets the speed anew at each step, so it does not build up. A step of 0.02 seconds would
        // give -14.
        body->SetVelocity({0, -100 * 7 * Time::fixedDeltaTime(), 0});
    }
    Vec3 v = body->velocity();
    // Caps the rise at 5 and leaves falling alone. Bounce scales with frame time, so a frame
    // longer than 0.02 seconds would otherwise throw the ball higher.
    if (v.y > 5) body->SetVelocity({v.x, 5, v.z});
}

void Player::Bounce() {
    if (Rigidbody* body = rb.Get()) body->SetVelocity({0, 50 * 5 * Time::deltaTime(), 0});
}

void Player::LeaveSplash(GameObject& touched) {
    // Made a child of the touched part, so the splash turns and disappears with it.
    GameObject* splash = Engine::Current()->Instantiate(splashEffect, {}, {}, &touched);
    if (!splash) return;
    int r = Random::Range(0, 359);
    float s = Random::Range(0.18f, 0.25f);
    // Tilted by 90 degrees to lie flat on the ring, with a random turn and size so that marks
    // differ.
    splash->transform.localRotation = Quat::Euler(90, float(r), 0);
    splash->transform.localScale = {s, s, 1};
    Vec3 ball = transform().position();
    splash->transform.SetPosition({ball.x, ball.y - 0.22f, ball.z});
    if (auto* sr = splash->GetComponentInChildren<SpriteRenderer>(true))
        if (Material* m = FirstChildMaterial(*gameObject())) sr->color = m->color;
}

void Player::OnCollisionEnter(const Collision& c) {
    GameObject* other = c.gameObject;
    const std::string tag = other->tag;
    if (smash) {
        if (!invincible) {
            // Hitting one breakable part shatters the whole ring, found through the part's parent.
            if (tag == "enemy")
                if (GameObject* ring = other->parent())
                    if (auto* sc = ring->GetComponent<StackController>()) sc->ShatterAllParts();
            if (tag == "plane") {
                // Freezes the ball where it died and hides its first child.
                if (Rigidbody* body = rb.Get()) body->SetKinematic(true);
                if (!gameObject()->children().empty()) gameObject()->children().front()->SetActive(false);
                playerState = PlayerState::Died;
                PlaySound(deadClip, 0.5f);
            }
        } else if (tag == "enemy" || tag == "plane") {
            if (GameObject* ring = other->parent())
                if (auto* sc = ring->GetComponent<StackController>()) sc->ShatterAllParts();
        }
    } else {
        Bounce();
        if (tag != "Finish") LeaveSplash(*other);
        // The ball bounces on its own on the start screen and on the platform:
        // only the bounces of a run tick, or those screens tick forever.
        if (playerState == PlayerState::Playing) PlaySound(bounceOffClip, 0.5f);
    }
    // Done after the shatter above, so the bar already includes a ring broken by this contact.
    if (GameUI* gameUi = FindInScene<GameUI>())
        gameUi->LevelSliderFill(float(currentBrokenStacks) / float(totalStacks));
    // The state test lets this run once, since the next line leaves Playing.
    if (tag == "Finish" && playerState == PlayerState::Playing) {
        playerState = PlayerState::Finish;
        if (LevelSpawner* spawner = FindInScene<LevelSpawner>()) spawner->KeepFinishedLevel();
        PlaySound(winClip, 0.7f);
        if (GameObject* effect = Engine::Current()->Instantiate(winEffect)) {
            // Hung on the camera, the effect stays in view as the camera moves.
            if (Camera* cam = Camera::main()) effect->SetParent(cam->gameObject(), false);
            effect->transform.localPosition = {0, 1.5f, 0};
            effect->transform.SetRotation(Quat::Identity());
        }
    }
}

void Player::OnCollisionStay(const Collision& c) {
    // Lifts a ball that is still in contact. The platform does so even during a smash, since it
    // cannot be broken and OnCollisionEnter bounces only when not smashing.
    if (!smash || c.gameObject->tag == "Finish") Bounce();
}

// Reached once per ring, from ShatterAllParts. An invincible break scores 2, a normal one 1.
void Player::IncreaseBrokenStacks() {
    ++currentBrokenStacks;
    ScoreManager* score = ScoreManager::instance.Get();
    if (invincible) {
        if (score) score->AddScore(2);
        PlaySound(iDestroyClip, 0.5f);
    } else {
        if (score) score->AddScore(1);
        PlaySound(destoryClip, 0.5f);
    }
}

void Player::DumpFields(nlohmann::json& out) const {
    out["playerState"] = ToString(playerState);
    out["currentTime"] = currentTime;
    out["smash"] = smash;
    out["invincible"] = invincible;
    out["currentBrokenStacks"] = currentBrokenStacks;
    out["totalStacks"] = totalStacks;
}

}  // namespace sandsmash
