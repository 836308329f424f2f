#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class AudioTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Audio::StopAllVoices();
        source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    }
    void TearDown() override {
        Audio::StopAllVoices();
        Audio::Close();
        EngineTest::TearDown();
    }
    AudioSource* source = nullptr;
};

struct ClipCase {
    AudioClip::Kind kind;
    float minSeconds, maxSeconds;
};
class SynthClips : public ::testing::TestWithParam<ClipCase> {};
std::string ClipName(const ::testing::TestParamInfo<ClipCase>& info) {
    static constexpr const char* kNames[] = {"Click", "Bounce", "Thud", "Chime", "Whoosh", "MusicLoop"};
    return kNames[static_cast<int>(info.param.kind)];
}
TEST_P(SynthClips, AreAudibleBoundedAndShared) {
    auto clip = AudioClip::Synth(GetParam().kind);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip, AudioClip::Synth(GetParam().kind));
    EXPECT_GE(clip->length(), GetParam().minSeconds);
    EXPECT_LE(clip->length(), GetParam().maxSeconds);
    float peak = 0, energy = 0;
    for (float s : clip->samples) {
        peak = std::max(peak, std::fabs(s));
        energy += s * s;
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.3f);
    EXPECT_GT(std::sqrt(energy / clip->samples.size()), 0.01f);
}
INSTANTIATE_TEST_SUITE_P(Kinds, SynthClips,
                         ::testing::Values(ClipCase{AudioClip::Kind::Click, 0.01f, 0.1f},
                                           ClipCase{AudioClip::Kind::Bounce, 0.1f, 0.4f},
                                           ClipCase{AudioClip::Kind::Thud, 0.1f, 0.5f},
                                           ClipCase{AudioClip::Kind::Chime, 0.5f, 2.0f},
                                           ClipCase{AudioClip::Kind::Whoosh, 0.2f, 0.8f},
                                           ClipCase{AudioClip::Kind::MusicLoop, 3.0f, 12.0f}),
                         ClipName);

TEST_F(AudioTest, SilentPlayEndsWhenTheClipWould) {
    ASSERT_TRUE(Audio::silent());
    source->clip = AudioClip::Synth(AudioClip::Kind::Bounce);  // 0.2 s
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Seconds(0.1f);
    EXPECT_TRUE(source->isPlaying());
    Seconds(0.15f);
    EXPECT_FALSE(source->isPlaying());

    source->loop = true;
    source->Play();
    Seconds(1.0f);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, OneShotsOverlapAndDisablingStopsThem) {
    auto chime = AudioClip::Synth(AudioClip::Kind::Chime);
    source->PlayOneShot(chime, 0.5f);
    Frames(1);
    source->PlayOneShot(chime);
    source->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Click));
    EXPECT_EQ(source->playingOneShots(), 3);
    EXPECT_FALSE(source->isPlaying());  // one-shots are not the source's clip
    source->SetEnabled(false);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 0);
    source->PlayOneShot(chime);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 0);
    EXPECT_TRUE(log->Contains("Can not play a disabled audio source"));
}

TEST_F(AudioTest, PlayOnAwakeAndDestroyStop) {
    GameObject* go;
    {
        Engine::DeferScope defer(*engine);
        go = GameObject::Create("Music");
        auto* music = go->AddComponent<AudioSource>();
        music->clip = AudioClip::Synth(AudioClip::Kind::MusicLoop);
        music->loop = true;
        music->playOnAwake = true;
    }
    EXPECT_EQ(Audio::PlayingVoiceCount(), 1);
    engine->Destroy(go);
    Frames(1);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 0);
}

TEST_F(AudioTest, MixerPlaysOnTheDummyDevice) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    ASSERT_TRUE(Audio::Open());
    EXPECT_FALSE(Audio::silent());
    source->clip = AudioClip::Synth(AudioClip::Kind::Chime);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    source->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Click));
    EXPECT_EQ(Audio::PlayingVoiceCount(), 2);
    source->volume = 0.2f;
    Frames(1);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    Audio::Close();
    EXPECT_TRUE(Audio::silent());
}

}  // namespace
}  // namespace sandsmash::testing
