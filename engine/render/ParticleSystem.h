// Simple particle effects: bursts, confetti, sparks and flames, simulated on
// the CPU in a fixed pool (no allocation per frame) and drawn as camera-facing
// quads.
//
//   auto* fx = go->AddComponent<ParticleSystem>();
//   fx->ApplyPreset(ParticleSystem::Preset::Confetti);
//   fx->Play();                       // one burst; Flames keep emitting while playing
//
// Each system draws from its own random source, seeded once from the shared
// one when it wakes, so effects never change a game's random sequence.
#pragma once

#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Random.h"
#include "engine/render/Image.h"

namespace sandsmash {

class ParticleSystem : public Component {
public:
    enum class Preset { Burst, Confetti, Sparks, Flames };
    enum class Shape { Sphere, Cone };       // cone: around the object's up
    enum class Look { Soft, Flat, Streak };  // glow dot, fluttering paper, streak along the motion

    struct Particle {
        Vec3 position, velocity;
        float age = 0, lifetime = 1, size = 0.1f, rotation = 0, spin = 0;
        Rgba color;
    };

    bool playOnAwake = false;
    bool looping = false;
    float duration = 1.0f;          // seconds of emission per play (looping repeats)
    int burstCount = 30;            // emitted at once when play starts
    float rateOverTime = 0;         // per second while emitting
    float startLifetimeMin = 0.6f, startLifetimeMax = 1.2f;
    float startSpeedMin = 2, startSpeedMax = 5;
    float startSizeMin = 0.1f, startSizeMax = 0.2f;
    float endSizeScale = 0.3f;      // size at the end of life, times the start size
    std::vector<Rgba> colors{Rgba::White()};   // each particle picks one
    Rgba endColor{1, 1, 1, 0};      // multiplied in at the end of life (alpha fades)
    float gravityModifier = 0;      // times 9.81 downward
    float drag = 0;                 // velocity lost per second, fraction
    Shape shape = Shape::Sphere;
    float shapeRadius = 0.1f;
    float coneAngle = 25;           // degrees
    float spinMin = 0, spinMax = 0; // degrees per second
    Look look = Look::Soft;
    bool additive = false;
    int maxParticles = 256;
    int sortingOrder = 10;

    void ApplyPreset(Preset p);
    void Play();
    void Stop();                    // stops emitting; live particles finish
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // Colour of a particle now (start colour blended toward endColor).
    Rgba CurrentColor(const Particle& p) const;
    float CurrentSize(const Particle& p) const;

    void Awake() override;
    void Update() override;

    const char* TypeName() const override { return "ParticleSystem"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    RandomSource rng_;
    std::vector<Particle> particles_;
    bool playing_ = false;
    float elapsed_ = 0, emitDebt_ = 0;
};

}  // namespace sandsmash
