/*
 * Runs the falling balls, the camera that follows them, the sink that swallows them, a turning
 * obstacle and the sounds. An inactive ball waits as a kinematic body until an active one touches
 * it; it then takes a colour, turns dynamic and joins the camera's list. The camera follows the
 * lowest listed ball downward until Finish gives it a fixed place. When a ball enters the sink it
 * leaves that list first, then shrinks toward the centre and is destroyed.
 */
#include "sandball/Balls.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/core/StoredKeys.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "sandball/GameManager.h"

namespace sandsmash {

namespace {
nlohmann::json ColorJson(Rgba c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

// ---------------------------------------------------------------- ball

Rgba ColorSet::GetColor() const {
    // Without colours the result is opaque black, so a ball can still be activated.
    if (colors.empty()) return Rgba{0, 0, 0, 1};
    return colors[Random::Range(0, static_cast<int>(colors.size()))];
}

void Ball::Awake() {
    myRB = Handle<Rigidbody2D>(GetComponent<Rigidbody2D>());
    if (auto* mr = GetComponent<MeshRenderer>()) {
        // A copy of its own, so colouring one ball never colours another.
        mr->material = mr->material ? mr->material->Clone() : Material::Create(inactiveColor);
        mat = mr->material;
    }
    if (BallAssets* assets = BallAssets::Instance())
        if (auto* mf = GetComponent<MeshFilter>())
            if (auto mesh = assets->ballMesh()) mf->mesh = mesh;
    // Has to come after the body and the material are set above, since it changes both.
    SetIsActive(isPreactive);
    const float s = Random::Range(0.1f, 0.2f);
    transform().localScale = {s, s, s};
}

// Waking a ball registers it with the camera each time it is called with true, so the collision
// handler calls it only for a ball that is still inactive; otherwise the ball would be listed
// twice.
void Ball::SetIsActive(bool value) {
    isActive = value;
    Rigidbody2D* rb = myRB.Get();
    if (value) {
        if (mat) mat->color = activeColors.GetColor();
        if (CameraController* cam = CameraController::Instance()) cam->AddBall(*this);
        if (rb) rb->SetBodyType(RigidbodyType2D::Dynamic);
    } else {
        if (mat) mat->color = inactiveColor;
        if (rb) rb->SetBodyType(RigidbodyType2D::Kinematic);
    }
}

// Leaving the camera's list first keeps the view from following a ball that is being swallowed.
// The body is made dynamic even for a ball that was never activated.
void Ball::PrepareToDestroy() {
    if (CameraController* cam = CameraController::Instance()) cam->RemoveBall(*this);
    if (Rigidbody2D* rb = myRB.Get()) rb->SetBodyType(RigidbodyType2D::Dynamic);
}

void Ball::OnCollisionEnter2D(const Collision2D& collision) {
    GameObject* other = collision.gameObject.Get();
    if (other && other->tag == "Ball") {
        Ball* ball = other->GetComponent<Ball>();
        // Activity spreads from ball to ball: an active one wakes the inactive one it touches,
        // which can then wake others. Two inactive balls leave each other asleep.
        if (ball && ball->isActive && !isActive) SetIsActive(true);
    }
    const float speed = collision.relativeSpeed();
    if (speed > kHitSpeed)
        if (SoundManager* sound = SoundManager::Instance()) sound->Hit(speed);
}

void Ball::DumpFields(nlohmann::json& out) const {
    out["isActive"] = isActive;
    out["isPreactive"] = isPreactive;
    if (mat) out["color"] = ColorJson(mat->color);
}

// ---------------------------------------------------------------- camera

Ball* CameraController::LowestBall() {
    Ball* lowest = nullptr;
    float lowestY = 0;
    for (size_t i = 0; i < balls.size();) {
        Ball* b = balls[i].Get();
        if (!b) {
            balls.erase(balls.begin() + static_cast<long>(i));
            continue;
        }
        const float y = b->transform().position().y;
        if (!lowest || y < lowestY) {
            lowest = b;
            lowestY = y;
        }
        ++i;
    }
    return lowest;
}

void CameraController::AddBall(Ball& ball) { balls.push_back(Handle<Ball>(&ball)); }

void CameraController::RemoveBall(Ball& ball) {
    auto it = std::find(balls.begin(), balls.end(), Handle<Ball>(&ball));
    if (it != balls.end()) balls.erase(it);
}

void CameraController::Finish(Vec3 position) {
    // The first call decides; later ones can't move the final position.
    if (finished) return;
    finishPos = {position.x, position.y, -10};
    finished = true;
}

// A critically damped spring that eases toward the target and carries its speed over in `vel`
// between calls. With smoothTime 0.5 and dt 0.1, omega is 4 and x is 0.4, so e is about 0.67,
// close to exp(-0.4). Starting at rest 10 units away, the distance left is (10 + 4) * 0.67, or
// about 9.4.
Vec3 CameraController::SmoothDamp(Vec3 current, Vec3 target, Vec3& vel, float smoothTime, float dt) {
    // The lower bound keeps the division below from failing when the smooth time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const Vec3 change = current - target;
    const Vec3 temp = (vel + change * omega) * dt;
    vel = (vel - temp * omega) * e;
    Vec3 out = target + (change + temp) * e;
    // Never past the target.
    if (Vec3::Dot(target - current, out - target) > 0) {
        out = target;
        // `out` already equals the target here, so the speed becomes zero and the camera doesn't
        // swing past on the next call.
        vel = (out - target) / std::max(dt, 1e-6f);
    }
    return out;
}

void CameraController::LateUpdate() {
    Ball* lowest = LowestBall();
    lowestBallPublic = Handle<Ball>(lowest);
    Transform& t = transform();
    const float dt = Time::deltaTime();
    if (finished) {
        t.SetPosition(SmoothDamp(t.position(), finishPos, velocity, smooth, dt));
    } else if (lowest) {
        const float target = lowest->transform().position().y + offset;
        // Moves only while the camera is above its target height, so it follows downward and
        // doesn't climb back when the lowest ball is removed and a higher one takes its place.
        if (t.position().y > target) t.SetPosition(SmoothDamp(t.position(), {0, target, -10}, velocity, smooth, dt));
    }
}

void CameraController::DumpFields(nlohmann::json& out) const {
    out["offset"] = offset;
    out["finished"] = finished;
    out["balls"] = balls.size();
}

// ---------------------------------------------------------------- sink

void Destroyer::OnTriggerEnter2D(Collider2D& other) {
    GameObject* go = other.gameObject();
    if (go->tag != "Ball") return;
    Handle<GameObject> h = go->handle();
    // A ball can enter the trigger more than once; a second entry would shrink it twice as fast.
    if (std::find(items.begin(), items.end(), h) != items.end()) return;  // already swallowed
    items.push_back(h);
    if (Ball* ball = go->GetComponent<Ball>()) ball->PrepareToDestroy();
}

void Destroyer::Update() {
    const Vec3 centre = transform().position();
    for (size_t i = 0; i < items.size();) {
        GameObject* go = items[i].Get();
        if (!go) {
            ++i;
            continue;
        }
        Transform& t = go->transform;
        // Each update keeps 90 % of the size and of the distance to the centre. That never reaches
        // zero, hence the limit of 0.01 below: a ball of scale 0.2 gets there after 29 updates,
        // one of 0.1 after 22.
        t.localScale = Vec3::Lerp(t.localScale, Vec3::Zero(), 0.1f);
        t.SetPosition(Vec3::Lerp(t.position(), centre, 0.1f));
        if (t.localScale.x <= 0.01f) {
            items.erase(items.begin() + static_cast<long>(i));
            Destroy(go);
            continue;
        }
        ++i;
    }
}

void Destroyer::DumpFields(nlohmann::json& out) const { out["items"] = items.size(); }

// ---------------------------------------------------------------- rotating obstacle

void Rotating::Awake() { rb = Handle<Rigidbody2D>(GetComponent<Rigidbody2D>()); }

void Rotating::FixedUpdate() {
    if (Rigidbody2D* body = rb.Get()) body->MoveRotation(body->rotation() + speed * Time::fixedDeltaTime());
}

void Rotating::DumpFields(nlohmann::json& out) const { out["speed"] = speed; }

// ---------------------------------------------------------------- ball meshes

std::shared_ptr<Mesh> BallAssets::ballMesh() const {
    // A null result tells Ball::Awake to keep the mesh the ball already has.
    if (meshIndex < 0 || meshIndex >= static_cast<int>(meshes.size())) return nullptr;
    return meshes[meshIndex];
}

void BallAssets::DumpFields(nlohmann::json& out) const {
    out["meshes"] = meshes.size();
    out["meshIndex"] = meshIndex;
}

// ---------------------------------------------------------------- sound

void SoundManager::Awake() {
    // A later copy removes its object at the end of the frame, but it still reads the switch.
    Register();
    // A missing setting counts as off. SetIsOn also writes the value back to the store.
    SetIsOn(Prefs().GetInt(StoredKeys::kSound, 0) == 1);
}

void SoundManager::SetIsOn(bool value) {
    isOn = value;
    if (AudioSource* m = musicSource.Get()) {
        m->SetEnabled(value);
        // An enabled music source plays its clip again, as it did when it woke.
        if (value && m->playOnAwake && m->clip && m->isActiveAndEnabled() && !m->isPlaying()) m->Play();
    }
    if (AudioSource* s = sfxSource.Get()) s->SetEnabled(value);
    Prefs().SetInt(StoredKeys::kSound, value ? 1 : 0);
}

void SoundManager::Update() {
    // The music belongs to the levels: it rests while another game is open.
    AudioSource* m = musicSource.Get();
    if (!m) return;
    const bool inLevel = GameManager::Instance() != nullptr;
    const float target = inLevel ? 1.0f : 0.0f;
    // Closes a share of the gap each frame: 0.02 s gives 6 %. The cap of 1 stops a long frame from
    // overshooting, and unscaled time keeps the fade going while game time stands still. The next
    // line snaps to the target, which easing alone would only approach.
    m->volume += (target - m->volume) * std::min(1.0f, Time::unscaledDeltaTime() * 3);
    if (std::fabs(m->volume - target) < 0.01f) m->volume = target;
}

void SoundManager::PlayOnce(const std::shared_ptr<AudioClip>& clip, float volume) {
    AudioSource* s = sfxSource.Get();
    if (!s) return;
    s->volume = std::clamp(volume, 0.0f, 1.0f);
    if (clip && s->isActiveAndEnabled()) s->PlayOneShot(clip);
}

void SoundManager::Win() { PlayOnce(winSound, 1); }
void SoundManager::Ball() { PlayOnce(ballSound, 1); }
// Loudness follows impact speed: 50 plays at half volume, and from 100 up PlayOnce clamps it to
// full.
void SoundManager::Hit(float power) { PlayOnce(hitSound, power / 100); }

void SoundManager::DumpFields(nlohmann::json& out) const {
    out["isOn"] = isOn;
    if (AudioSource* s = sfxSource.Get()) out["sfxVolume"] = s->volume;
}

}  // namespace sandsmash
