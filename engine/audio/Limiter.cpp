/*
 * Limits the mix frame by frame. Process finds the loudest channel of a frame, Step turns that
 * peak into a gain, and every channel gets the same gain so the stereo balance holds. gain_
 * carries over between calls, so one limiter should follow one stream in order.
 */
#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace sandsmash {

PeakLimiter::PeakLimiter(int sampleRate, float makeup, float ceilingDb, float releaseSeconds)
    : makeup_(makeup),
      ceiling_(std::pow(10.0f, ceilingDb / 20.0f)),
      release_(1.0f - std::exp(-1.0f / (std::max(1, sampleRate) * std::max(1e-3f, releaseSeconds)))) {}

float PeakLimiter::Step(float peak) {
    const float loud = peak * makeup_;
    const float target = loud > ceiling_ ? ceiling_ / loud : 1.0f;
    // Drops at once but climbs slowly. A peak of 1 is 1.8 after make-up; with a ceiling of 0.886
    // the target is 0.492, and 1.8 * 0.492 lands back on the ceiling.
    gain_ = std::min(gain_ + (1.0f - gain_) * release_, target);
    return makeup_ * gain_;
}

void PeakLimiter::Process(int16_t* samples, int frames, int channels) {
    const float limit = ceiling_ * 32767.0f;
    for (int f = 0; f < frames; ++f) {
        int16_t* frame = samples + static_cast<size_t>(f) * channels;
        int peak = 0;
        // Widened to int because -32768 has no positive 16-bit counterpart.
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(static_cast<int>(frame[c])));
        const float g = Step(static_cast<float>(peak) / 32767.0f);
        for (int c = 0; c < channels; ++c)
            frame[c] = static_cast<int16_t>(std::clamp(static_cast<float>(frame[c]) * g, -limit, limit));
    }
}

void PeakLimiter::Process(float* samples, int frames, int channels) {
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<size_t>(f) * channels;
        float peak = 0;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
        const float g = Step(peak);
        for (int c = 0; c < channels; ++c) frame[c] = std::clamp(frame[c] * g, -ceiling_, ceiling_);
    }
}

}  // namespace sandsmash
