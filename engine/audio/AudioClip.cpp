/*
 * Builds the game's sounds sample by sample from sine waves, triangle waves and seeded noise. Each
 * generator fills a mono buffer at kRate, shapes it with envelopes and hands it to Normalise with
 * a level of its own. AudioClip::Synth picks the generator for a kind, wraps the buffer through
 * Create and keeps the clip in a static table that later calls share.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/audio/Synth.h"
#include "engine/core/Random.h"

namespace sandsmash {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRate = 44100;

using Synth::Normalise;
using Synth::Note;

std::vector<float> Click() {
    int n = kRate * 30 / 1000;
    std::vector<float> s(n);
    RandomSource rng(11);
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        // By the end of the 30 ms (1323 samples) this decay is down to about 0.0014, so the buffer
        // can stop there without an audible step.
        float env = std::exp(-t * 220);
        s[i] = (std::sin(2 * kPi * 1900 * t) * 0.7f + (rng.Value() * 2 - 1) * 0.3f) * env;
    }
    Normalise(s, 0.8f);
    return s;
}

std::vector<float> Bounce() {
    int n = kRate * 200 / 1000;
    std::vector<float> s(n);
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float f = 260 + 300 * std::exp(-t * 28);  // a quick downward "boing"
        // The phase is summed step by step because the pitch moves, from 560 Hz towards 260; sin(2
        // * kPi * f * t) with a changing f would bend the pitch further than f says.
        phase += 2 * kPi * f / kRate;
        float env = std::min(1.0f, t * 400) * std::exp(-t * 16);
        s[i] = (std::sin(phase) + 0.25f * std::sin(2 * phase)) * env;
    }
    Normalise(s, 0.75f);
    return s;
}

std::vector<float> Thud() {
    int n = kRate * 260 / 1000;
    std::vector<float> s(n);
    RandomSource rng(23);
    float phase = 0, low = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        float f = 45 + 70 * std::exp(-t * 30);
        phase += 2 * kPi * f / kRate;
        low += ((rng.Value() * 2 - 1) - low) * 0.06f;  // low-passed noise for the body
        float env = std::min(1.0f, t * 600) * std::exp(-t * 18);
        s[i] = (std::sin(phase) * 0.8f + low * 0.9f) * env;
    }
    Normalise(s, 0.9f);
    return s;
}

std::vector<float> Chime() {
    int n = kRate * 1100 / 1000;
    std::vector<float> s(n, 0.0f);
    // Two bell strikes a fifth apart; each has a few inharmonic partials.
    const std::array<std::pair<float, float>, 2> strikes = {{{Note(15), 0.0f}, {Note(22), 0.09f}}};
    const float partials[][2] = {{1.0f, 1.0f}, {2.76f, 0.35f}, {5.4f, 0.12f}};
    for (auto [f, start] : strikes) {
        int i0 = static_cast<int>(start * kRate);
        // The second strike starts about 3969 samples in and is added to the ring of the first, so
        // s has to begin zeroed.
        for (int i = i0; i < n; ++i) {
            float t = float(i - i0) / kRate;
            float v = 0;
            // Higher partials die sooner: the decay rates are 4.5, 7.14 and 11.1 per second for
            // the ratios 1, 2.76 and 5.4.
            for (auto& p : partials) v += std::sin(2 * kPi * f * p[0] * t) * p[1] * std::exp(-t * (3 + p[0] * 1.5f));
            s[i] += v * std::min(1.0f, t * 800);
        }
    }
    Normalise(s, 0.7f);
    return s;
}

std::vector<float> Whoosh() {
    int n = kRate * 420 / 1000;
    std::vector<float> s(n);
    RandomSource rng(37);
    float lp1 = 0, lp2 = 0;
    for (int i = 0; i < n; ++i) {
        // Here t is the fraction of the sound done, not seconds, so sin(kPi * t) rises and falls
        // exactly once.
        float t = float(i) / n;
        // A band of noise sweeping up and back, swelling in the middle.
        float cutoff = 0.02f + 0.25f * std::sin(kPi * t);
        float x = rng.Value() * 2 - 1;
        lp1 += (x - lp1) * cutoff;
        lp2 += (lp1 - lp2) * cutoff;
        float env = std::sin(kPi * t);
        // Taking away most of the second low-pass stage removes the lowest noise and leaves a
        // band.
        s[i] = (lp1 - lp2 * 0.7f) * env * env;
    }
    Normalise(s, 0.6f);
    return s;
}

std::vector<float> MusicLoop() {
    // Four bars at 100 beats a minute: C, G, A minor, F. A soft pad, a plucked
    // arpeggio of eighth notes and a gentle kick on every beat.
    const float beat = 0.6f;
    const int bars = 4, beatsPerBar = 4;
    int n = static_cast<int>(beat * bars * beatsPerBar * kRate);
    std::vector<float> s(n, 0.0f);
    const int chords[4][3] = {{-9, -5, -2}, {-14, -10, -7}, {-12, -9, -5}, {-16, -12, -9}};  // from A4
    for (int bar = 0; bar < bars; ++bar) {
        int b0 = static_cast<int>(bar * beatsPerBar * beat * kRate);
        int b1 = static_cast<int>((bar + 1) * beatsPerBar * beat * kRate);
        for (int i = b0; i < b1; ++i) {
            float t = float(i - b0) / kRate, len = float(b1 - b0) / kRate;
            // Each bar's pad fades in and out over a sixth of a second, so the chords change at
            // silence and not with a jump in the wave.
            float env = std::min(1.0f, t * 6) * std::min(1.0f, (len - t) * 6);
            float v = 0;
            for (int k = 0; k < 3; ++k) {
                float f = Note(chords[bar][k]);
                float ph = std::fmod(f * (float(i) / kRate), 1.0f);
                v += (4 * std::fabs(ph - 0.5f) - 1) * 0.18f;  // triangle
            }
            s[i] += v * env;
        }
        for (int e = 0; e < beatsPerBar * 2; ++e) {
            // Walks the three chord tones an octave up, with every fourth note one octave higher
            // still: bar 0 gives 3, 7, 10, 15, 7, 10, 3, 19 semitones from A4.
            float f = Note(chords[bar][e % 3] + 12 + (e % 4 == 3 ? 12 : 0));
            int i0 = b0 + static_cast<int>(e * beat * 0.5f * kRate);
            int len = static_cast<int>(beat * 0.5f * kRate);
            for (int i = 0; i < len && i0 + i < n; ++i) {
                float t = float(i) / kRate;
                s[i0 + i] += std::sin(2 * kPi * f * t) * std::exp(-t * 9) * 0.32f * std::min(1.0f, t * 500);
            }
        }
        for (int b = 0; b < beatsPerBar; ++b) {
            int i0 = b0 + static_cast<int>(b * beat * kRate);
            float phase = 0;
            int len = static_cast<int>(0.18f * kRate);
            for (int i = 0; i < len && i0 + i < n; ++i) {
                float t = float(i) / kRate;
                phase += 2 * kPi * (50 + 90 * std::exp(-t * 40)) / kRate;
                s[i0 + i] += std::sin(phase) * std::exp(-t * 22) * 0.5f;
            }
        }
    }
    Normalise(s, 0.55f);
    // The loop's ends meet at silence so it repeats without a click.
    int fade = kRate / 200;
    // The fade is 220 samples, about 5 ms, at each end; w is 0 at i = 0, so the first and last
    // samples are exactly 0.
    for (int i = 0; i < fade; ++i) {
        float w = float(i) / fade;
        s[i] *= w;
        s[n - 1 - i] *= w;
    }
    return s;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int frequency) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->samples = std::move(samples);
    c->frequency = frequency > 0 ? frequency : kRate;
    return c;
}

std::shared_ptr<AudioClip> AudioClip::Synth(Kind kind) {
    static std::array<std::shared_ptr<AudioClip>, 6> made;
    // The enum value is the index, so a new Kind needs a larger array as well as a case below. The
    // table holds its own reference, which keeps these clips alive until exit.
    auto& slot = made[static_cast<size_t>(kind)];
    if (slot) return slot;
    switch (kind) {
        case Kind::Click: slot = Create("click", Click()); break;
        case Kind::Bounce: slot = Create("bounce", Bounce()); break;
        case Kind::Thud: slot = Create("thud", Thud()); break;
        case Kind::Chime: slot = Create("chime", Chime()); break;
        case Kind::Whoosh: slot = Create("whoosh", Whoosh()); break;
        case Kind::MusicLoop: slot = Create("music", MusicLoop()); break;
    }
    return slot;
}

}  // namespace sandsmash
