/*
 * Runs sound as numbered voices in one shared AudioState, while AudioSource components hold only
 * voice ids. StartVoice plays a clip on an SDL_mixer channel when the device is open, or just
 * notes the start time when it is not; an id is later checked against the channel's owner or the
 * clock. Clips are converted to the device format on first use and cached as chunks, and the
 * summed mix goes through the limiter on the audio thread.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/Limiter.h"

#include "engine/core/PreferenceStore.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace sandsmash {

// ---------------------------------------------------------------- voices

namespace {

struct Voice {
    int id = 0;
    std::shared_ptr<AudioClip> clip;  // held while it sounds
    double start = 0;
    bool loop = false;
    int channel = -1;
};

// The weak clip lets the cache notice that a clip is gone without keeping it alive. The mixer
// chunk points into data, so data must outlive it and must not be resized while chunk is set.
struct Chunk {
    std::weak_ptr<AudioClip> clip;
    Mix_Chunk* chunk = nullptr;
    std::vector<uint8_t> data;
};

// Voice ids count up from 1, so 0 can mean no voice, both in channelVoice and in what StartVoice
// returns.
struct AudioState {
    bool open = false;
    float master = 1.0f;
    float music = 1.0f, sound = 1.0f;
    int nextId = 1;
    std::vector<Voice> voices;
    std::map<const AudioClip*, Chunk> chunks;
    std::vector<int> channelVoice;  // voice id that owns each mixer channel
    PeakLimiter limiter;            // touched by the audio thread only, once open
    Uint16 format = 0;
    int channels = 2;
};

AudioState& A() {
    static AudioState s;
    return s;
}

double Now() { return Time::unscaledTime(); }

Voice* Find(int id) {
    for (auto& v : A().voices)
        if (v.id == id) return &v;
    return nullptr;
}

// Channels are reused, so a playing channel alone proves nothing: if voice 5 ended on channel 3
// and voice 9 now has it, channelVoice[3] is 9 and voice 5 counts as done. In silence a voice
// lasts for its clip's length, and a loop until it is stopped.
bool Sounding(const Voice& v) {
    auto& a = A();
    if (a.open) {
        return v.channel >= 0 && v.channel < static_cast<int>(a.channelVoice.size()) &&
               a.channelVoice[v.channel] == v.id && Mix_Playing(v.channel);
    }
    return v.loop || Now() - v.start < v.clip->length();
}

void Forget() {
    auto& vs = A().voices;
    vs.erase(std::remove_if(vs.begin(), vs.end(), [](const Voice& v) { return !Sounding(v); }), vs.end());
}

Mix_Chunk* ChunkFor(const std::shared_ptr<AudioClip>& clip) {
    auto& a = A();
    Chunk& c = a.chunks[clip.get()];
    // The map key is a bare address, which a new clip can take over once an old one is freed. When
    // neither pointer orders before the other they share one owner, so only the same living clip
    // reuses the chunk.
    bool same = !c.clip.owner_before(clip) && !clip.owner_before(c.clip) && !c.clip.expired();
    if (same && c.chunk) return c.chunk;
    if (c.chunk) Mix_FreeChunk(c.chunk);
    c = Chunk{};
    c.clip = clip;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    // Mono float -> 16-bit stereo at the clip's rate, then the device's format.
    std::vector<int16_t> pcm(clip->samples.size() * 2);
    for (size_t i = 0; i < clip->samples.size(); ++i) {
        float s = std::clamp(clip->samples[i], -1.0f, 1.0f);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(s * 32767);
    }
    SDL_AudioCVT cvt;
    int need = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 2, clip->frequency, format, static_cast<Uint8>(channels), freq);
    size_t bytes = pcm.size() * sizeof(int16_t);
    // SDL converts in place, so the buffer first gets len_mult times the source size and is cut to
    // the real result, len_cvt, afterwards.
    if (need > 0) {
        c.data.resize(bytes * static_cast<size_t>(cvt.len_mult));
        std::memcpy(c.data.data(), pcm.data(), bytes);
        cvt.buf = c.data.data();
        cvt.len = static_cast<int>(bytes);
        SDL_ConvertAudio(&cvt);
        c.data.resize(static_cast<size_t>(cvt.len_cvt));
    } else {
        c.data.resize(bytes);
        std::memcpy(c.data.data(), pcm.data(), bytes);
    }
    // Mix_QuickLoad_RAW keeps the pointer and does not copy, so this has to follow the last resize
    // of data.
    c.chunk = Mix_QuickLoad_RAW(c.data.data(), static_cast<Uint32>(c.data.size()));
    return c.chunk;
}

// Every voice enters the mix with headroom; the limiter after the mix gives the level back.
int ToMixVolume(float gain) {
    // Full gain gives 1 * 0.5 * 128 + 0.5, cut to 64; the added 0.5 rounds to the nearest step.
    return static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * kMixHeadroom * MIX_MAX_VOLUME + 0.5f);
}

// SDL_mixer's post-mix hook, on the audio thread: the summed voices through the limiter.
void PostMix(void*, Uint8* stream, int bytes) {
    auto& a = A();
    const int channels = std::max(1, a.channels);
    if (a.format == AUDIO_S16SYS)
        a.limiter.Process(reinterpret_cast<int16_t*>(stream), bytes / (2 * channels), channels);
    else if (a.format == AUDIO_F32SYS)
        a.limiter.Process(reinterpret_cast<float*>(stream), bytes / (4 * channels), channels);
}

}  // namespace

namespace Audio {

bool Open() {
    auto& a = A();
    if (a.open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Info("No sound device (%s); sound is silent", SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        Log::Info("No sound device (%s); sound is silent", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Voices begun in silence have no channel and would count as ended once open is set, so they
    // are dropped now.
    StopAllVoices();
    a.channelVoice.assign(static_cast<size_t>(Mix_AllocateChannels(32)), 0);
    int freq = 44100, channels = 2;
    Uint16 format = AUDIO_S16SYS;
    Mix_QuerySpec(&freq, &format, &channels);
    // The limiter, format and channel count are set before the hook goes in, since the audio
    // thread reads them from then on.
    a.limiter = PeakLimiter(freq);
    a.format = format;
    a.channels = channels;
    Mix_SetPostMix(PostMix, nullptr);
    a.open = true;
    return true;
}

void Close() {
    auto& a = A();
    if (!a.open) return;
    // The channels stop before the chunks are freed, because the mixer reads their data while it
    // plays.
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    for (auto& [k, c] : a.chunks)
        if (c.chunk) Mix_FreeChunk(c.chunk);
    a.chunks.clear();
    a.voices.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    a.open = false;
}

bool silent() { return !A().open; }
float masterVolume() { return A().master; }
void SetMasterVolume(float v) { A().master = std::clamp(v, 0.0f, 1.0f); }
namespace {
float Volume01(float v) { return v == v ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }  // NaN reads as full
}  // namespace
float musicVolume() { return A().music; }
void SetMusicVolume(float v) { A().music = Volume01(v); }
float soundVolume() { return A().sound; }
void SetSoundVolume(float v) { A().sound = Volume01(v); }
void LoadStoredVolumes() {
    // The setters clamp, so a stored 1.7 becomes 1.
    SetMusicVolume(Prefs().GetFloat(kMusicVolumeKey, kDefaultVolume));
    SetSoundVolume(Prefs().GetFloat(kSoundVolumeKey, kDefaultVolume));
}

int PlayingVoiceCount() {
    Forget();
    return static_cast<int>(A().voices.size());
}

int StartVoice(const std::shared_ptr<AudioClip>& clip, float gain, bool loop) {
    if (!clip || clip->samples.empty()) return 0;
    auto& a = A();
    // Ended voices go first: one may hold the last reference to a clip, and only after that does
    // the sweep below find its chunk expired.
    Forget();
    if (a.open) {
        // Chunks of clips nobody holds any more (no voice holds them either).
        for (auto it = a.chunks.begin(); it != a.chunks.end();) {
            if (it->second.clip.expired()) {
                if (it->second.chunk) Mix_FreeChunk(it->second.chunk);
                it = a.chunks.erase(it);
            } else {
                ++it;
            }
        }
    }
    Voice v;
    v.id = a.nextId++;
    v.clip = clip;
    v.start = Now();
    v.loop = loop;
    if (a.open) {
        Mix_Chunk* chunk = ChunkFor(clip);
        if (!chunk) return 0;
        int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (ch < 0) {
            // Every channel busy: grow the mixer rather than drop the sound.
            a.channelVoice.resize(static_cast<size_t>(Mix_AllocateChannels(static_cast<int>(a.channelVoice.size()) + 16)), 0);
            ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        }
        if (ch < 0) return 0;
        if (ch >= static_cast<int>(a.channelVoice.size())) a.channelVoice.resize(static_cast<size_t>(ch) + 1, 0);
        a.channelVoice[ch] = v.id;
        // A channel keeps the volume of its last sound, so each new voice has to set its own.
        Mix_Volume(ch, ToMixVolume(gain));
        v.channel = ch;
    }
    a.voices.push_back(std::move(v));
    return a.voices.back().id;
}

bool VoicePlaying(int voice) {
    Voice* v = Find(voice);
    return v && Sounding(*v);
}

void SetVoiceGain(int voice, float gain) {
    Voice* v = Find(voice);
    if (v && A().open && Sounding(*v)) Mix_Volume(v->channel, ToMixVolume(gain));
}

void StopVoice(int voice) {
    Voice* v = Find(voice);
    if (!v) return;
    // Halts only a channel this voice still owns; otherwise a newer sound on it would be cut off.
    // After the erase below, v no longer points at this voice.
    if (A().open && Sounding(*v)) Mix_HaltChannel(v->channel);
    auto& vs = A().voices;
    vs.erase(std::remove_if(vs.begin(), vs.end(), [voice](const Voice& x) { return x.id == voice; }), vs.end());
}

void StopAllVoices() {
    if (A().open) Mix_HaltChannel(-1);
    A().voices.clear();
}

}  // namespace Audio

// ---------------------------------------------------------------- AudioSource

float AudioSource::Gain(float scale) const {
    const float group = music ? Audio::musicVolume() : Audio::soundVolume();
    return mute ? 0.0f : volume * scale * Audio::masterVolume() * group;
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("Can not play a disabled audio source");
        return;
    }
    // The old voice stops first, since its id is about to be overwritten and this source could not
    // stop it later.
    if (main_) Audio::StopVoice(main_);
    main_ = Audio::StartVoice(clip, Gain(1), loop);
    appliedVolume_ = volume;
    appliedGroup_ = music ? Audio::musicVolume() : Audio::soundVolume();
    appliedMute_ = mute;
}

void AudioSource::Stop() {
    if (main_) Audio::StopVoice(main_);
    main_ = 0;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& shot, float volumeScale) {
    if (!isActiveAndEnabled()) {
        Log::Warning("Can not play a disabled audio source");
        return;
    }
    if (!shot) {
        Log::Warning("PlayOneShot was called with a null AudioClip.");
        return;
    }
    // Ended one-shots are dropped here so the list does not grow with every shot; a failed start
    // returns 0 and is not kept.
    shots_.erase(std::remove_if(shots_.begin(), shots_.end(), [](auto& s) { return !Audio::VoicePlaying(s.first); }),
                 shots_.end());
    if (int v = Audio::StartVoice(shot, Gain(volumeScale), false)) shots_.push_back({v, volumeScale});
}

bool AudioSource::isPlaying() const { return main_ && Audio::VoicePlaying(main_); }

int AudioSource::playingOneShots() const {
    int n = 0;
    for (auto& s : shots_) n += Audio::VoicePlaying(s.first) ? 1 : 0;
    return n;
}

void AudioSource::OnEnable() {
    // awakePlayed_ stays set, so disabling and enabling the source again does not replay the clip.
    if (playOnAwake && !awakePlayed_) {
        awakePlayed_ = true;
        Play();
    }
}

// Leaves no ids behind, so a second call, as when OnDestroy follows OnDisable, finds nothing to
// stop.
void AudioSource::StopAll() {
    Stop();
    for (auto& s : shots_) Audio::StopVoice(s.first);
    shots_.clear();
}

void AudioSource::OnDisable() { StopAll(); }
void AudioSource::OnDestroy() { StopAll(); }

void AudioSource::Update() {
    const float group = music ? Audio::musicVolume() : Audio::soundVolume();
    if (volume == appliedVolume_ && mute == appliedMute_ && group == appliedGroup_) return;
    appliedVolume_ = volume;
    appliedMute_ = mute;
    appliedGroup_ = group;
    if (main_) Audio::SetVoiceGain(main_, Gain(1));
    // Each one-shot keeps its own scale: volume 0.5, scale 0.6, master 1 and group 0.8 give 0.24.
    for (auto& s : shots_) Audio::SetVoiceGain(s.first, Gain(s.second));
}

void AudioSource::DumpFields(nlohmann::json& out) const {
    out["volume"] = volume;
    out["isPlaying"] = isPlaying();
    if (clip) out["clip"] = clip->name;
}

}  // namespace sandsmash
