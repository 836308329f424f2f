// Helpers for the sounds made in code (the engine's own clips and the games').
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace sandsmash::Synth {

// The frequency of the note `semitonesFromA4` semitones above A4 (440 Hz).
inline float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, semitonesFromA4 / 12.0f); }

// Scales the samples to `peak` through a soft clip, so summed voices stay inside
// -1..1 without harsh edges; a larger `drive` rounds the loud parts more.
inline void Normalise(std::vector<float>& s, float peak, float drive = 1.2f) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    for (float& v : s) v = std::tanh(v / m * drive) / std::tanh(drive) * peak;
}

}  // namespace sandsmash::Synth
