// The stack-ball services that outlive the scene: the running score with its
// stored best ("HighScore"), and the sound-effect player with its on/off switch.
// The first instance survives scene loads; copies made by later loads of the
// scene destroy their object.
#pragma once

#include <memory>

#include "gamekit/SingleInstance.h"

namespace sandsmash {

class AudioClip;
class AudioSource;

class ScoreManager : public kit::SingleInstance<ScoreManager, kit::Lifetime::Persistent> {
public:
    int score = 10;

    void Start() override;
    void AddScore(int amount);
    void ResetScore();
    static int Best();  // stored "HighScore", 0 when absent

    const char* TypeName() const override { return "ScoreManager"; }
    void DumpFields(nlohmann::json& out) const override;
};

class SoundManagerStack : public kit::SingleInstance<SoundManagerStack, kit::Lifetime::Persistent> {
public:
    Handle<AudioSource> audioSource;
    bool sound = true;

    void Awake() override;
    void SoundOnOff();
    void PlaySoundFX(const std::shared_ptr<AudioClip>& clip, float voulme);

    const char* TypeName() const override { return "SoundManagerStack"; }
    void DumpFields(nlohmann::json& out) const override;
};

}  // namespace sandsmash
