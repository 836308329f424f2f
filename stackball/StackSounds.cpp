/*
 * Synthesises sounds sample by sample and hands them out as shared clips. The private generators
 * each fill a float buffer from oscillators, noise or both, shape it with a fast attack and an
 * exponential decay, and scale it to a chosen peak. Each public function keeps its clip in a
 * function-local static, so the samples are computed on the first call and later calls return the
 * same clip.
 */
#include "stackball/StackSounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Synth.h"
#include "engine/core/Random.h"

namespace sandsmash::StackSounds {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRate = 44100;

// The stack-ball sounds clip a little harder than the engine's.
void Normalise(std::vector<float>& s, float peak) { Synth::Normalise(s, peak, 1.3f); }

// A short pitched tick with a body: the ball meeting a plate.
std::vector<float> Tick() {
    int n = kRate * 120 / 1000;
    std::vector<float> s(static_cast<size_t>(n));
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float f = 520 + 380 * std::exp(-t * 60);
        // The pitch slides from 900 Hz towards 520 Hz, so the phase is summed step by step; sin(2
        // * pi * f * t) with a changing f would bend the pitch wrongly.
        phase += 2 * kPi * f / kRate;
        float env = std::min(1.0f, t * 900) * std::exp(-t * 34);
        s[size_t(i)] = (std::sin(phase) + 0.3f * std::sin(3 * phase)) * env;
    }
    Normalise(s, 0.7f);
    return s;
}

// Band-limited noise bursts: plastic cracking apart; `bright` lifts the pitch.
std::vector<float> Crunch(float bright, uint32_t seed) {
    int n = kRate * 180 / 1000;
    std::vector<float> s(static_cast<size_t>(n));
    RandomSource rng(seed);
    float low = 0, band = 0, phase = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float white = rng.Value() * 2 - 1;
        // Two smoothing filters in a row, whose difference below keeps the band between them. A
        // `bright` of 1 raises this factor from 0.18 to 0.43 and lets more highs through.
        low += (white - low) * (0.18f + 0.25f * bright);
        band += (low - band) * 0.5f;
        // The gain flips between 1 and 3 every 1/90 s, about 11 ms, which breaks the noise into
        // crackles.
        float crackle = (low - band) * (1.0f + 2.0f * float(int(t * 90) % 2));
        phase += 2 * kPi * (180 + 240 * bright) * (1 + 2 * std::exp(-t * 40)) / kRate;
        float env = std::min(1.0f, t * 1200) * std::exp(-t * (22 - 6 * bright));
        s[size_t(i)] = (crackle * 0.9f + std::sin(phase) * 0.35f) * env;
    }
    Normalise(s, 0.8f);
    return s;
}

std::vector<float> Crash() {
    int n = kRate * 520 / 1000;
    std::vector<float> s(static_cast<size_t>(n));
    RandomSource rng(77);
    float low = 0, phase = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        low += ((rng.Value() * 2 - 1) - low) * 0.08f;
        float f = 70 + 160 * std::exp(-t * 9);
        phase += 2 * kPi * f / kRate;
        float env = std::min(1.0f, t * 800) * std::exp(-t * 6.5f);
        // The phase must keep growing unwrapped: cutting it back by 2 * pi would shift the 1.5
        // partial by 3 * pi and flip its sign.
        s[size_t(i)] = (std::sin(phase) * 0.8f + low * 1.2f + 0.3f * std::sin(phase * 1.5f)) * env;
    }
    Normalise(s, 0.9f);
    return s;
}

// A rising major arpeggio with a shimmer on the last note.
std::vector<float> Fanfare() {
    int n = kRate * 1200 / 1000;
    std::vector<float> s(size_t(n), 0.0f);
    const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    for (int k = 0; k < 4; ++k) {
        int i0 = int(0.09f * float(k) * kRate);
        float len = k == 3 ? 0.9f : 0.3f;
        // Notes start 0.09 s apart and overlap, hence the adding. The last starts at 0.27 s and
        // lasts 0.9 s, so it ends at 1.17 s, inside the 1.2 s buffer.
        for (int i = i0; i < n && i < i0 + int(len * kRate); ++i) {
            float t = float(i - i0) / kRate;
            float env = std::min(1.0f, t * 300) * std::exp(-t * (k == 3 ? 3.5f : 9.0f));
            float f = notes[k];
            s[size_t(i)] += (std::sin(2 * kPi * f * t) + 0.35f * std::sin(4 * kPi * f * t) +
                             0.15f * std::sin(6 * kPi * f * t * 1.003f)) *
                            env * 0.5f;
        }
    }
    Normalise(s, 0.8f);
    return s;
}

}  // namespace

std::shared_ptr<AudioClip> Bounce() {
    static auto clip = AudioClip::Create("stackBounce", Tick());
    return clip;
}
std::shared_ptr<AudioClip> Destroy() {
    static auto clip = AudioClip::Create("stackBreak", Crunch(0, 5));
    return clip;
}
std::shared_ptr<AudioClip> InvincibleDestroy() {
    static auto clip = AudioClip::Create("stackBreakHot", Crunch(1, 9));
    return clip;
}
std::shared_ptr<AudioClip> Dead() {
    static auto clip = AudioClip::Create("stackDead", Crash());
    return clip;
}
std::shared_ptr<AudioClip> Win() {
    static auto clip = AudioClip::Create("stackWin", Fanfare());
    return clip;
}

}  // namespace sandsmash::StackSounds
