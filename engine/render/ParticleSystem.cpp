/*
 * Emits, moves and ages the particles that the renderer draws as quads. Play starts a run with its
 * burst; Update then adds particles at the steady rate, moves the live ones and drops those past
 * their lifetime. Emission and motion are separate: after Stop or the end of a run, Update keeps
 * simulating until the last particle expires. CurrentColor and CurrentSize work out the look from
 * a particle's age and change nothing.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace sandsmash {

namespace {
constexpr float kPi = 3.14159265358979f;
}

// Overwrites the tuning fields but leaves live particles and the playing state alone. Spin, radius
// and end colour are reset first, so a Burst applied after Flames does not keep the wider radius
// or the red end colour. Call it before Play, which reads burstCount.
void ParticleSystem::ApplyPreset(Preset p) {
    spinMin = spinMax = 0;
    shapeRadius = 0.1f;
    endColor = {1, 1, 1, 0};
    switch (p) {
        case Preset::Burst:
            looping = false;
            duration = 0.1f;
            burstCount = 40;
            rateOverTime = 0;
            startLifetimeMin = 0.45f, startLifetimeMax = 0.9f;
            startSpeedMin = 2, startSpeedMax = 5.5f;
            startSizeMin = 0.15f, startSizeMax = 0.3f;
            endSizeScale = 0.15f;
            colors = {Rgba::Hex(0xFFC542), Rgba::Hex(0xFFFFFF), Rgba::Hex(0xFF7A45)};
            gravityModifier = 0.3f;
            drag = 2.5f;
            shape = Shape::Sphere;
            look = Look::Soft;
            additive = true;
            break;
        case Preset::Confetti:
            looping = false;
            duration = 0.1f;
            burstCount = 90;
            rateOverTime = 0;
            startLifetimeMin = 1.8f, startLifetimeMax = 2.8f;
            startSpeedMin = 5, startSpeedMax = 10;
            startSizeMin = 0.14f, startSizeMax = 0.24f;
            endSizeScale = 1;
            colors = {Rgba::Hex(0x6C5CE7), Rgba::Hex(0xFF7A45), Rgba::Hex(0x2ECC8F),
                      Rgba::Hex(0xFFC542), Rgba::Hex(0x4FC3F7), Rgba::Hex(0xFF5C70)};
            gravityModifier = 0.45f;
            drag = 1.6f;
            shape = Shape::Cone;
            coneAngle = 38;
            spinMin = -540, spinMax = 540;
            look = Look::Flat;
            additive = false;
            endColor = {1, 1, 1, 0};
            break;
        case Preset::Sparks:
            looping = false;
            duration = 0.1f;
            burstCount = 36;
            rateOverTime = 0;
            startLifetimeMin = 0.25f, startLifetimeMax = 0.6f;
            startSpeedMin = 5, startSpeedMax = 11;
            startSizeMin = 0.05f, startSizeMax = 0.09f;
            endSizeScale = 0.4f;
            colors = {Rgba::Hex(0xFFE08A), Rgba::Hex(0xFFB347), Rgba::Hex(0xFFFFFF)};
            gravityModifier = 1.0f;
            drag = 1.2f;
            shape = Shape::Sphere;
            look = Look::Streak;
            additive = true;
            break;
        case Preset::Flames:
            looping = true;
            duration = 1.0f;
            burstCount = 0;
            rateOverTime = 45;
            startLifetimeMin = 0.45f, startLifetimeMax = 0.8f;
            startSpeedMin = 0.7f, startSpeedMax = 1.3f;
            startSizeMin = 0.3f, startSizeMax = 0.45f;
            endSizeScale = 0.2f;
            colors = {Rgba::Hex(0xFFC93C, 0.55f), Rgba::Hex(0xFF9F2E, 0.55f), Rgba::Hex(0xFF7A22, 0.5f)};
            endColor = {0.9f, 0.2f, 0.1f, 0};
            gravityModifier = -0.12f;
            drag = 0.8f;
            shape = Shape::Cone;
            coneAngle = 14;
            shapeRadius = 0.18f;
            look = Look::Soft;
            additive = true;
            break;
    }
}

void ParticleSystem::Awake() {
    rng_.Seed(Random::Source().NextU32());
    // Room for the whole cap is taken up front so that emitting need not reallocate; the max keeps
    // a negative cap from turning into a huge size_t.
    particles_.reserve(static_cast<size_t>(std::max(1, maxParticles)));
    if (playOnAwake) Play();
}

// Restarts the clock without clearing, so calling it again adds a burst to the particles still in
// flight, up to the cap.
void ParticleSystem::Play() {
    playing_ = true;
    elapsed_ = 0;
    emitDebt_ = 0;
    Emit(burstCount);
}

void ParticleSystem::Stop() { playing_ = false; }
void ParticleSystem::Clear() { particles_.clear(); }

// Works whether or not the system is playing. Particles beyond maxParticles are dropped, not
// queued: with 250 alive and a cap of 256, a request for 40 adds 6.
void ParticleSystem::Emit(int count) {
    const Transform& t = transform();
    Vec3 origin = t.position();
    Quat rot = t.rotation();
    for (int i = 0; i < count && particleCount() < maxParticles; ++i) {
        Vec3 dir;
        if (shape == Shape::Sphere) {
            // An even height from -1 to 1 with an even angle covers the sphere evenly; two random
            // angles would crowd the poles.
            float z = rng_.Range(-1.0f, 1.0f), a = rng_.Range(0.0f, 2 * kPi);
            float r = std::sqrt(std::max(0.0f, 1 - z * z));
            dir = {r * std::cos(a), r * std::sin(a), z};
        } else {
            // Uniform over the cone's cap around the object's up.
            float cosMax = std::cos(coneAngle * kPi / 180);
            float c = rng_.Range(cosMax, 1.0f), a = rng_.Range(0.0f, 2 * kPi);
            float s = std::sqrt(std::max(0.0f, 1 - c * c));
            dir = rot * Vec3{s * std::cos(a), c, s * std::sin(a)};
        }
        Particle p;
        float spread = rng_.Value() * shapeRadius;
        p.position = origin + (shape == Shape::Sphere ? dir * spread : (rot * Vec3{dir.x, 0, dir.z}) * spread);
        p.velocity = dir * rng_.Range(startSpeedMin, startSpeedMax);
        // The floor keeps CurrentColor and CurrentSize from dividing by zero.
        p.lifetime = std::max(0.01f, rng_.Range(startLifetimeMin, startLifetimeMax));
        p.size = rng_.Range(startSizeMin, startSizeMax);
        p.rotation = rng_.Range(0.0f, 360.0f);
        p.spin = rng_.Range(spinMin, spinMax);
        p.color = colors.empty() ? Rgba::White() : colors[static_cast<size_t>(rng_.Range(0, int(colors.size())))];
        particles_.push_back(p);
    }
}

void ParticleSystem::Update() {
    float dt = Time::deltaTime();
    if (playing_) {
        elapsed_ += dt;
        if (rateOverTime > 0) {
            // Carries the fraction of a particle to the next frame. At 45 a second and 0.02
            // seconds a frame the debt is 0.9, giving none, then 1.8, giving one and leaving 0.8.
            emitDebt_ += rateOverTime * dt;
            int n = static_cast<int>(emitDebt_);
            emitDebt_ -= n;
            Emit(n);
        }
        if (elapsed_ >= duration) {
            if (looping) {
                elapsed_ = 0;
                if (burstCount > 0) Emit(burstCount);
            } else {
                playing_ = false;
            }
        }
    }
    Vec3 g{0, -9.81f * gravityModifier, 0};
    // With drag 2.5 and a 0.5 second frame the factor would be -0.25 and particles would fly
    // backwards; the clamp stops them instead.
    float keep = std::max(0.0f, 1 - drag * dt);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity = (p.velocity + g * dt) * keep;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
}

// At 0.675 of the life w is 0.325 / 0.65 = 0.5, halfway to the end colour. The end is the
// particle's own colour times endColor, so particles of different colours fade differently.
Rgba ParticleSystem::CurrentColor(const Particle& p) const {
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // Hold the start colour for the first part of the life, then blend out.
    float w = std::clamp((t - 0.35f) / 0.65f, 0.0f, 1.0f);
    Rgba end{p.color.r * endColor.r, p.color.g * endColor.g, p.color.b * endColor.b, p.color.a * endColor.a};
    return Rgba::Lerp(p.color, end, w);
}

// Linear over the life: size 0.2 with endSizeScale 0.3 is 0.2 * 0.65 = 0.13 at half-life.
float ParticleSystem::CurrentSize(const Particle& p) const {
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    return p.size * (1 + (endSizeScale - 1) * t);
}

void ParticleSystem::DumpFields(nlohmann::json& out) const {
    out["isPlaying"] = playing_;
    out["particleCount"] = particleCount();
}

}  // namespace sandsmash
