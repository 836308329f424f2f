// Playing sounds. An AudioSource plays its clip (Play, looping or not) and any
// number of overlapping one-shots (PlayOneShot), at its volume times the
// one-shot's scale times the master volume. Disabling or destroying the
// source stops its sounds; a disabled source does not start new ones.
//
//   auto* sfx = go->AddComponent<AudioSource>();
//   sfx->clip = AudioClip::Synth(AudioClip::Kind::Click);
//   sfx->Play();
//   sfx->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Chime), 0.6f);
//
// Audio::Open() starts SDL_mixer on the sound device. Without it (tests,
// headless runs, machines with no device) the same calls run against a silent
// backend that keeps time, so isPlaying still ends when the clip would.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;
    bool music = false;  // follows the music volume instead of the sound volume

    void Play();
    void Stop();
    void PlayOneShot(const std::shared_ptr<AudioClip>& shot, float volumeScale = 1.0f);
    bool isPlaying() const;            // the clip started by Play is still sounding
    int playingOneShots() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;            // follows volume and mute changes

    const char* TypeName() const override { return "AudioSource"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    float Gain(float scale) const;
    void StopAll();
    int main_ = 0;
    std::vector<std::pair<int, float>> shots_;  // voice, volume scale
    float appliedVolume_ = -1;
    float appliedGroup_ = -1;  // the music or sound volume last applied
    bool appliedMute_ = false;
    bool awakePlayed_ = false;
};

namespace Audio {

// Opens the sound device (SDL_mixer); false, with one info line, when there is
// none. Until then, and after Close, sound is silent.
bool Open();
void Close();
bool silent();
float masterVolume();
void SetMasterVolume(float volume);
// The player's two volumes (the menu's sliders), 0 to 1: music sources follow
// the first, every other source the second; playing sounds follow changes.
float musicVolume();
void SetMusicVolume(float volume);
float soundVolume();
void SetSoundVolume(float volume);
// Where the menu's sliders keep the two volumes in the preference store.
inline constexpr const char* kMusicVolumeKey = "MusicVolume";
inline constexpr const char* kSoundVolumeKey = "SoundVolume";
inline constexpr float kDefaultVolume = 0.8f;
// Sets both volumes from the preference store (at start-up).
void LoadStoredVolumes();
// Sounds still playing (both backends).
int PlayingVoiceCount();

// The voice layer under AudioSource.
int StartVoice(const std::shared_ptr<AudioClip>& clip, float gain, bool loop);
bool VoicePlaying(int voice);
void SetVoiceGain(int voice, float gain);
void StopVoice(int voice);
// Stops everything (a new run or test).
void StopAllVoices();

}  // namespace Audio
}  // namespace sandsmash
