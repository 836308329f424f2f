/*
 * Synthesises a short clip for each paint group and plays it in step with the brush. LateUpdate
 * asks DrawParticles what the stroke is doing, maps the material to a group and takes that group's
 * clip from PaintClip. PaintClip calls Make on first use only; Make shapes noise or a sine sample
 * by sample, and Finish evens out the level.
 */
#include "sandbox/BrushSound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "sandbox/DrawParticles.h"
#include "sandsim/ParticleObject.h"

namespace sandsmash {

namespace {

constexpr float kPi = 3.14159265358979f;
// Samples per second, used both to synthesise and to create the clip; the two must agree or pitch
// and length shift.
constexpr int kRate = 22050;

// Scales to the peak, with a few samples of fade at both ends (no clicks).
void Finish(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    // A silent clip is left alone, which avoids dividing by zero.
    if (m > 0)
        for (float& v : s) v = v / m * peak;
    // The quarter-length cap keeps the two fades from overlapping in clips under 256 samples.
    const size_t fade = std::min<size_t>(64, s.size() / 4);
    for (size_t i = 0; i < fade; ++i) {
        const float k = float(i) / float(fade);
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
}

std::vector<float> Make(PaintGroup group) {
    RandomSource rng(0x5A9D0u + static_cast<uint32_t>(group));
    const float seconds = group == PaintGroup::Gas ? 0.16f : group == PaintGroup::Fire ? 0.13f : 0.09f;
    const int n = static_cast<int>(kRate * seconds);
    std::vector<float> s(static_cast<size_t>(n), 0.0f);
    // Filter and oscillator state carried from sample to sample; Fire uses lower as its crackle
    // level instead.
    float low = 0, lower = 0, phase = 0;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / kRate;
        const float white = rng.Range(-1.0f, 1.0f);
        float v = 0;
        switch (group) {
            case PaintGroup::Grain:  // a dry hiss of grains
                // low follows the slow part of the noise, so subtracting it leaves the hiss.
                low += (white - low) * 0.35f;
                v = (white - low) * std::exp(-t * 30);
                break;
            case PaintGroup::Liquid: {  // a soft rising blip
                // Phase is summed step by step because the pitch moves, from 300 Hz to about 534
                // Hz at 0.09 s.
                phase += 2 * kPi * (300 + 2600 * t) / kRate;
                v = std::sin(phase) * std::min(1.0f, t * 400) * std::exp(-t * 38);
                break;
            }
            case PaintGroup::Solid: {  // a dull tap
                phase += 2 * kPi * (170 - 300 * t) / kRate;
                low += (white - low) * 0.1f;
                v = (std::sin(phase) + low * 0.8f) * std::exp(-t * 45);
                break;
            }
            case PaintGroup::Gas:  // a breathy puff
                low += (white - low) * 0.08f;
                // The difference of two low-passes keeps a middle band of the noise.
                lower += (low - lower) * 0.3f;
                v = (low - lower) * std::sin(kPi * t / seconds);
                break;
            case PaintGroup::Fire:  // crackles over a low hiss
                low += (white - low) * 0.2f;
                // About 2866 samples at this chance give some eight or nine crackles, each halving
                // in about ten samples.
                if (rng.Value() < 0.003f) lower = rng.Range(0.5f, 1.0f);  // a crackle starts
                lower *= 0.93f;
                v = low * 0.5f * std::exp(-t * 12) + white * lower;
                break;
            case PaintGroup::Corruption: {  // a low wobble
                // The pitch swings between 60 and 120 Hz, 24 times a second.
                phase += 2 * kPi * (90 + 30 * std::sin(2 * kPi * 24 * t)) / kRate;
                v = std::sin(phase) * std::sin(kPi * t / seconds);
                break;
            }
            case PaintGroup::Erase:  // a soft rub
                low += (white - low) * 0.15f;
                lower += (low - lower) * 0.15f;
                v = (low - lower) * std::sin(kPi * t / seconds);
                break;
        }
        s[size_t(i)] = v;
    }
    Finish(s, 0.45f);
    return s;
}

}  // namespace

PaintGroup PaintGroupOf(const ParticleObject* m) {
    if (!m) return PaintGroup::Solid;
    const std::string& n = m->name;
    if (n == "Sand" || n == "Snow") return PaintGroup::Grain;
    if (n == "Water" || n == "Acid") return PaintGroup::Liquid;
    if (n == "Gas" || n == "Smoke" || n == "Steam") return PaintGroup::Gas;
    if (n == "Fire") return PaintGroup::Fire;
    if (n == "Corruption") return PaintGroup::Corruption;
    return PaintGroup::Solid;
}

std::shared_ptr<AudioClip> PaintClip(PaintGroup group) {
    static std::array<std::shared_ptr<AudioClip>, kPaintGroupCount> clips;
    // The group indexes the array directly, so a new group needs kPaintGroupCount raised too.
    std::shared_ptr<AudioClip>& clip = clips[static_cast<size_t>(group)];
    if (!clip) clip = AudioClip::Create("Paint" + std::to_string(static_cast<int>(group)), Make(group), kRate);
    return clip;
}

void BrushSound::LateUpdate() {
    // Time adds up even on frames that return early, so a stroke after a pause sounds at once. At
    // 60 frames a second, 0.12 s lets a sound through every eighth frame.
    sinceLast_ += Time::unscaledDeltaTime();
    const DrawParticles* b = brush.Get();
    AudioSource* out = source.Get();
    if (!b || !out || !b->strokeSounds() || sinceLast_ < minInterval) return;
    const bool erasing = b->lastStrokeErased();
    const int index = b->numKeyPressed;
    // An index outside the list gives null, which PaintGroupOf treats as Solid.
    const ParticleObject* m =
        index >= 0 && index < static_cast<int>(b->particleObjects.size()) ? b->particleObjects[index] : nullptr;
    out->PlayOneShot(PaintClip(erasing ? PaintGroup::Erase : PaintGroupOf(m)), volume);
    sinceLast_ = 0;
    ++played_;
}

}  // namespace sandsmash
