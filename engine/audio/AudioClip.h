// Sound clips: mono samples in -1..1 at a sample rate. The game's sounds are
// synthesised here by our own code (no sample files): a click, a bounce, a
// thud, a chime, a whoosh and a short music loop, each made once and shared.
//
//   auto click = AudioClip::Synth(AudioClip::Kind::Click);
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sandsmash {

class AudioClip {
public:
    enum class Kind { Click, Bounce, Thud, Chime, Whoosh, MusicLoop };

    std::string name;
    int frequency = 44100;
    std::vector<float> samples;

    float length() const { return frequency > 0 ? static_cast<float>(samples.size()) / frequency : 0; }

    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> samples, int frequency = 44100);
    // The shared synthesised clip of that kind (made on first use; the same every run).
    static std::shared_ptr<AudioClip> Synth(Kind kind);
};

}  // namespace sandsmash
