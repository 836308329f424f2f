/*
 * Drives short visual and sound effects from activation: OnEnable restarts an effect, and the
 * update methods age it by the frame time. ScreenFlash and CollapseBlast also reach for the
 * CameraShake on the main camera, and do without it if there is none. Delayed calls hold handles
 * instead of pointers, because their target may be gone when the timer fires.
 */
#include "planetsmash/Effects.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/core/Time.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Graphic.h"

namespace sandsmash {

void EffectBurst::OnEnable() {
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>()) {
        ps->Clear();
        ps->Play();
    }
    if (lifetime > 0)
        Invoke("Hide", lifetime, [self = handle<EffectBurst>()] {
            if (EffectBurst* b = self.Get()) b->gameObject()->SetActive(false);
        });
}

// Without this, a timer from an earlier activation could hide a later one: with lifetime 2, an
// object disabled at 1.5 s and enabled again at 1.8 s would vanish at 2 s instead of 3.8 s.
void EffectBurst::OnDisable() { CancelInvoke("Hide"); }

void ScreenFlash::OnEnable() {
    age_ = 0;
    if (auto* g = GetComponent<ui::Graphic>()) g->color.a = peakAlpha;
    if (shake > 0)
        if (Camera* cam = Camera::main())
            if (auto* s = cam->GetComponent<CameraShake>()) s->Shake(shake);
}

void ScreenFlash::Update() {
    age_ += Time::deltaTime();
    const float t = fadeSeconds > 0 ? std::min(1.0f, age_ / fadeSeconds) : 1.0f;
    // The squared falloff drops fast at first: halfway through, a peak of 0.55 is down to 0.1375.
    // With fadeSeconds at 0 or less, the first update clears it.
    if (auto* g = GetComponent<ui::Graphic>()) g->color.a = peakAlpha * (1 - t) * (1 - t);
}

void CameraShake::Shake(float strength) {
    // The rest position is taken only when no shake is running; a repeated call would otherwise
    // store a displaced position, and the camera would end up there.
    if (!shaking_) base_ = transform().localPosition;
    shaking_ = true;
    left_ = seconds;
    strength_ = strength;
}

void CameraShake::LateUpdate() {
    if (!shaking_) return;
    left_ -= Time::deltaTime();
    if (left_ <= 0) {
        transform().localPosition = base_;
        shaking_ = false;
        return;
    }
    // The range shrinks linearly to zero: strength 3 with amplitude 0.12 starts at 0.36 and is
    // 0.18 at half time.
    const float a = amplitude * strength_ * (seconds > 0 ? left_ / seconds : 0);
    transform().localPosition = base_ + Vec3{rng_.Range(-a, a), rng_.Range(-a, a), 0};
}

void BeamPulse::Update() {
    t_ += Time::deltaTime();
    // The two weights sum to 1, so the multiplier stays within 1 - depth and 1 + depth, 0.75 to
    // 1.25 by default.
    if (auto* l = GetComponent<LineRenderer>())
        l->widthMultiplier = 1 + depth * (0.6f * std::sin(t_ * 37) + 0.4f * std::sin(t_ * 91 + 1.3f));
}

void PartDrift::Update() {
    const float dt = Time::deltaTime();
    Transform& t = transform();
    t.localPosition = t.localPosition + velocity * dt;
    // Normalizing on each step keeps rounding errors from building up in the rotation.
    t.localRotation = (Quat::AngleAxis(spinDegrees * dt, spinAxis) * t.localRotation).Normalized();
}

void CollapseBlast::OnEnable() {
    age_ = 0;
    if (GameObject* c = core.Get()) coreScale_ = c->transform.localScale;
    uint32_t h = 0x9E3779B9u;
    for (const auto& p : parts) {
        GameObject* go = p.Get();
        if (!go) continue;
        h = h * 1664525u + 1013904223u;
        // The upper 24 bits scale to 0..1, so jitter runs from 0.7 to 1.3. The start value is
        // fixed, so the same list of live parts scatters the same way each time.
        const float jitter = 0.7f + 0.6f * float(h >> 8) / 16777215.0f;
        auto* drift = go->GetComponent<PartDrift>();
        if (!drift) drift = go->AddComponent<PartDrift>();
        drift->velocity = go->transform.localPosition.Normalized() * (speed * jitter);
        drift->spinAxis = Vec3{float(h & 255) - 127.5f, float((h >> 8) & 255) - 127.5f, 60}.Normalized();
        drift->spinDegrees = 60 * jitter;
    }
    if (Camera* cam = Camera::main())
        if (auto* s = cam->GetComponent<CameraShake>()) s->Shake(3);
    if (result.Get())
        Invoke("Result", resultDelay, [h = result] {
            if (GameObject* r = h.Get()) r->SetActive(true);
        });
}

void CollapseBlast::Update() {
    GameObject* c = core.Get();
    if (!c || !c->activeSelf()) return;
    age_ += Time::deltaTime();
    // The core swells a little, then collapses to nothing.
    const float t = coreSeconds > 0 ? std::min(1.0f, age_ / coreSeconds) : 1.0f;
    // Both branches meet at 1.15 when t is 0.25; the second then falls linearly to 0 at t = 1,
    // where the core is switched off.
    const float s = t < 0.25f ? 1 + 0.6f * t : (1 + 0.15f) * (1 - (t - 0.25f) / 0.75f);
    c->transform.localScale = coreScale_ * std::max(0.0f, s);
    if (t >= 1) c->SetActive(false);
}

// Copies in LateUpdate, after Update has let BeamPulse set the outer width, so both lines flicker
// together.
void BeamCoreFollow::LateUpdate() {
    GameObject* parent = gameObject()->parent();
    auto* outer = parent ? parent->GetComponent<LineRenderer>() : nullptr;
    auto* inner = GetComponent<LineRenderer>();
    if (!outer || !inner) return;
    if (inner->positions != outer->positions) inner->positions = outer->positions;
    inner->widthMultiplier = outer->widthMultiplier;
}

void SoundOnEnable::OnEnable() {
    if (!clip) return;
    auto* src = GetComponent<AudioSource>();
    // The added source stays on the object, so later activations find and reuse it.
    if (!src) src = gameObject()->AddComponent<AudioSource>();
    src->PlayOneShot(clip, volume);
}

}  // namespace sandsmash
