// The stack-ball services that outlive the scene: the running score with its
// stored best ("HighScore"), and the sound-effect player with its on/off switch.
// The first instance survives scene loads; copies made by later loads of the
// scene destroy their object.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class AudioClip;
class AudioSource;

class ScoreManager : public Component {
public:
    static inline Handle<ScoreManager> instance;
    int score = 10;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void AddScore(int amount);
    void ResetScore();
    static int Best();  // stored "HighScore", 0 when absent

    const char* TypeName() const override { return "ScoreManager"; }
    void DumpFields(nlohmann::json& out) const override;
};

class SoundManagerStack : public Component {
public:
    static inline Handle<SoundManagerStack> instance;
    Handle<AudioSource> audioSource;
    bool sound = true;

    void Awake() override;
    void OnDestroy() override;
    void SoundOnOff();
    void PlaySoundFX(const std::shared_ptr<AudioClip>& clip, float voulme);

    const char* TypeName() const override { return "SoundManagerStack"; }
    void DumpFields(nlohmann::json& out) const override;
};

}  // namespace sandsmash
