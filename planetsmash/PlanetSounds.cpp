/*
 * Computes four short effects sample by sample. Each getter gives Make a length, a peak level and
 * a voice function, which receives the time in seconds, a noise source and one float kept from
 * sample to sample. The clip sits in a function-local static, so the first call does the work and
 * later calls return the same one.
 */
#include "planetsmash/PlanetSounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Random.h"

namespace sandsmash::PlanetSounds {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRate = 44100;

std::shared_ptr<AudioClip> Make(const char* name, float seconds, float peak, float (*voice)(float t, RandomSource& rng, float& state)) {
    const int n = static_cast<int>(kRate * seconds);
    std::vector<float> s(static_cast<size_t>(n));
    // Seeded with the sample count, so a sound's noise is the same on every run.
    RandomSource rng(static_cast<uint32_t>(n));
    float state = 0, m = 0;
    for (int i = 0; i < n; ++i) {
        s[size_t(i)] = voice(float(i) / kRate, rng, state);
        m = std::max(m, std::fabs(s[size_t(i)]));
    }
    // The loudest sample lands exactly on peak, while one half as loud is lifted to about 0.66 of
    // it. A silent clip skips this, as m would divide by zero.
    if (m > 0)
        for (float& v : s) v = std::tanh(v / m * 1.3f) / std::tanh(1.3f) * peak;
    return AudioClip::Create(name, std::move(s), kRate);
}

}  // namespace

const std::shared_ptr<AudioClip>& Zap() {
    static const auto clip = Make("Zap", 0.28f, 0.6f, [](float t, RandomSource&, float& phase) {
        const float f = 1400 * std::exp(-t * 9) + 180;
        // Summed step by step because the pitch falls from 1580 Hz towards 180 Hz. It is left
        // unwrapped, since the 2.01 multiple below would jump at a wrap.
        phase += 2 * kPi * f / kRate;
        const float env = std::min(1.0f, t * 300) * std::exp(-t * 10);
        return (std::sin(phase) + 0.5f * std::sin(phase * 2.01f) + 0.3f * (std::fmod(phase, 2 * kPi) / kPi - 1)) * env;
    });
    return clip;
}

const std::shared_ptr<AudioClip>& Launch() {
    static const auto clip = Make("Launch", 0.45f, 0.5f, [](float t, RandomSource& rng, float& low) {
        const float noise = rng.Value() * 2 - 1;
        const float cut = 0.05f + 0.25f * std::min(1.0f, t * 4);
        low += (noise - low) * cut;
        const float env = std::min(1.0f, t * 20) * std::exp(-t * 5);
        // With t also inside the bracket the heard pitch climbs twice as fast, from 220 Hz to 670
        // Hz at the end.
        return low * env + 0.3f * std::sin(2 * kPi * (220 + 500 * t) * t) * env;
    });
    return clip;
}

const std::shared_ptr<AudioClip>& Impact() {
    static const auto clip = Make("Impact", 0.5f, 0.75f, [](float t, RandomSource& rng, float& low) {
        const float noise = rng.Value() * 2 - 1;
        low += (noise - low) * 0.12f;
        const float env = std::exp(-t * 9);
        return (low * 1.4f + std::sin(2 * kPi * (90 * std::exp(-t * 3)) * t) * 0.9f) * env;
    });
    return clip;
}

const std::shared_ptr<AudioClip>& Boom() {
    static const auto clip = Make("Boom", 2.2f, 0.9f, [](float t, RandomSource& rng, float& low) {
        const float noise = rng.Value() * 2 - 1;
        // The low-pass closes from 0.08 to about 0.02, so the noise grows duller as it fades.
        low += (noise - low) * (0.02f + 0.06f * std::exp(-t * 2));
        const float env = std::min(1.0f, t * 60) * std::exp(-t * 1.6f);
        const float rumble = std::sin(2 * kPi * (48 + 30 * std::exp(-t * 2)) * t);
        return (low * 3 + rumble) * env;
    });
    return clip;
}

}  // namespace sandsmash::PlanetSounds
