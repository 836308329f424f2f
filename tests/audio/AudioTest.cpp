/*
 * Checks sound playback from synthesised samples up to what a device receives. The synthesis and
 * limiter tests work on plain sample buffers, while the others run an engine and play through one
 * source made for each test. Voices and the device belong to Audio's static interface, not to the
 * fixture, so both are put back around each test. Most playback tests run without a device, where
 * game time alone ends a sound; two open SDL's dummy or disk driver to reach the real mixer.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/Limiter.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class AudioTest : public EngineTest {
protected:
    // Voices live in static state, so leftovers are stopped before a test counts them.
    void SetUp() override {
        EngineTest::SetUp();
        Audio::StopAllVoices();
        source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    }
    // Closing the device returns Audio to silent mode, which SilentPlayEndsWhenTheClipWould
    // asserts on entry, so a test that opens a device can't affect the next one.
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
// Looks the test name up by the kind's numeric value, so the table must keep the order of the
// enum.
std::string ClipName(const ::testing::TestParamInfo<ClipCase>& info) {
    static constexpr const char* kNames[] = {"Click", "Bounce", "Thud", "Chime", "Whoosh", "MusicLoop"};
    return kNames[static_cast<int>(info.param.kind)];
}
TEST_P(SynthClips, AreAudibleBoundedAndShared) {
    auto clip = AudioClip::Synth(GetParam().kind);
    ASSERT_TRUE(clip);
    // Compares the two handles, so asking again for a kind must give back the same clip and not an
    // equal copy.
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
    // The root mean square catches a clip that is silent but for a spike: one sample of 0.5 among
    // 10000 passes the peak check, yet gives only 0.005 here.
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
    // Brings the total to 0.25 s, just past the clip's 0.2 s.
    Seconds(0.15f);
    EXPECT_FALSE(source->isPlaying());

    source->loop = true;
    source->Play();
    // Five times the clip's length, so only looping can keep it playing.
    Seconds(1.0f);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, OneShotsOverlapAndDisablingStopsThem) {
    auto chime = AudioClip::Synth(AudioClip::Kind::Chime);
    source->PlayOneShot(chime, 0.5f);
    // Lets the first chime get under way; it lasts at least 0.5 s, so it still sounds when the
    // next two start.
    Frames(1);
    source->PlayOneShot(chime);
    source->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Click));
    EXPECT_EQ(source->playingOneShots(), 3);
    EXPECT_FALSE(source->isPlaying());  // one-shots are not the source's clip
    source->SetEnabled(false);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 0);
    // A disabled source must refuse new sounds as well as drop the old ones: no voice starts and
    // the refusal is logged.
    source->PlayOneShot(chime);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 0);
    EXPECT_TRUE(log->Contains("Can not play a disabled audio source"));
}

TEST_F(AudioTest, PlayOnAwakeAndDestroyStop) {
    GameObject* go;
    {
        // Holds back the awake step until the fields below are set. The voice counted after the
        // scope was started by playOnAwake alone, with no Play call and no frame run.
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
    // The driver hint has to be in place before Open, since SDL picks the driver when audio
    // starts.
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

// The limiter after the mix: quiet sound passes at the make-up gain, a mix that
// would pass the ceiling is held at it from its first sample, and the gain comes
// back once the loud part is over.
TEST(PeakLimiterTest, PassesQuietSoundHoldsLoudSoundAtTheCeilingAndRecovers) {
    PeakLimiter limiter(44100);
    // Counted in frames at 44100 a second: 1 s quiet, 0.2 s loud, then 1 s quiet for the gain to
    // recover.
    const int quiet = 44100, loud = 8820;
    std::vector<int16_t> pcm;
    for (int i = 0; i < quiet + loud + quiet; ++i) {
        const bool isLoud = i >= quiet && i < quiet + loud;
        const float v = std::sin(i * 0.05f) * (isLoud ? 1.0f : 0.3f);
        pcm.push_back(static_cast<int16_t>(v * 32767));
        // The right channel is the left one inverted, so both signs reach the limiter in every
        // frame.
        pcm.push_back(static_cast<int16_t>(-v * 32767));
    }
    std::vector<int16_t> in = pcm;
    // Process takes frames, not samples, hence the division by two channels.
    limiter.Process(pcm.data(), static_cast<int>(pcm.size() / 2), 2);
    const float limit = limiter.ceiling() * 32767;
    int worst = 0;
    for (int16_t s : pcm) worst = std::max(worst, std::abs(static_cast<int>(s)));
    EXPECT_LE(worst, limit);
    // -1 dB is a factor of about 0.891, or roughly 29203 on the 16-bit scale.
    EXPECT_LE(limiter.ceiling(), std::pow(10.0f, -1.0f / 20));
    for (int i : {100, quiet - 1, quiet + loud + quiet - 1})  // before, and well after, the loud part
        EXPECT_NEAR(pcm[2 * i], in[2 * i] * limiter.makeup(), 2.0f) << i;
    EXPECT_GT(limiter.gain(), 0.999f);
    // The same on float samples.
    std::vector<float> f{1.0f, -1.0f, 0.2f, 0.2f};
    // A fresh limiter starts with its gain at rest, so the full-scale first frame must be caught
    // with no time to react.
    PeakLimiter floats(44100);
    floats.Process(f.data(), 2, 2);
    EXPECT_LE(std::fabs(f[0]), floats.ceiling());
    EXPECT_LE(std::fabs(f[2]), 0.2f * floats.makeup());
}

// A busy moment on the real mixer, captured through SDL's disk driver: a dozen
// loud sounds at once plus the music peak at or under -1 dBFS, and are heard.
TEST_F(AudioTest, ManySoundsAtOnceStayUnderMinusOneDbfsOnTheDevice) {
    const std::string file = temp->File("mix.raw");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // faster than real time
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "disk", SDL_HINT_OVERRIDE);  // over the tests' dummy
    // The result is kept and asserted only after the dummy driver is restored, because a failed
    // ASSERT leaves the test at once and would leave later tests on the disk driver.
    const bool opened = Audio::Open();
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_TRUE(opened);
    Audio::StartVoice(AudioClip::Synth(AudioClip::Kind::MusicLoop), 1.0f, true);
    for (int i = 0; i < 12; ++i)
        Audio::StartVoice(AudioClip::Synth(i % 2 ? AudioClip::Kind::Thud : AudioClip::Kind::Chime), 1.0f, false);
    SDL_Delay(150);
    // Closing first ends the capture, so the file is complete when it is read.
    Audio::Close();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44100u);  // more than a quarter of a second of stereo sound
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &bytes[i], 2);
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    // The floor of 1 avoids the logarithm of zero; silence then gives about -90 dB and fails the
    // lower bound below.
    const float dbfs = 20 * std::log10(std::max(1, peak) / 32767.0f);
    EXPECT_LE(dbfs, -1.0f);
    EXPECT_GT(dbfs, -12.0f);
}

}  // namespace
}  // namespace sandsmash::testing
