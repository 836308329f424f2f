// The last stage of the sound mix. Every voice enters the mixer kMixHeadroom
// down, so that many sounds at once rarely reach full scale while they are
// summed; the limiter then gives back most of that level (its make-up gain) and
// holds every sample at or under its ceiling (-1 dBFS, with a little margin):
// a sample that would pass it lowers the gain at once, and the gain recovers
// over the release time. Used on the audio thread only; no allocation.
//
//   PeakLimiter limiter(44100);
//   limiter.Process(pcm, frames, 2);   // interleaved 16-bit samples, in place
#pragma once

#include <cstdint>

namespace sandsmash {

inline constexpr float kMixHeadroom = 0.5f;  // -6 dB per voice into the mixer

class PeakLimiter {
public:
    explicit PeakLimiter(int sampleRate = 44100, float makeup = 1.8f, float ceilingDb = -1.05f,
                         float releaseSeconds = 0.12f);
    void Process(int16_t* samples, int frames, int channels);
    void Process(float* samples, int frames, int channels);
    float gain() const { return gain_; }
    float ceiling() const { return ceiling_; }  // linear, of full scale
    float makeup() const { return makeup_; }

private:
    // The gain for one frame whose loudest sample is `peak` (of full scale, before make-up).
    float Step(float peak);
    float makeup_, ceiling_, release_;
    float gain_ = 1;
};

}  // namespace sandsmash
