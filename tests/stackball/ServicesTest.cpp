/*
 * Tests the score and sound services of the stack-ball scene: the running score and stored best,
 * their survival across scene loads, and the sound switch. Both are reached through their static
 * instance after Open.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

#include <cmath>
#include "stackball/StackSounds.h"
#include "tests/stackball/StackFixture.h"

namespace sandsmash::testing {
namespace {

using ServicesTest = StackTest;

TEST_F(ServicesTest, ScoreStartsAtTenOnAFreshInstallAndTheBestFollows) {
    Open();
    ScoreManager* score = ScoreManager::instance.Get();
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->score, 10);
    // The fallback of -1 could not pass, so the key must really have been written.
    EXPECT_EQ(PreferenceStore::Instance().GetInt("HighScore", -1), 10) << "set-up adds 0 and stores the best";
    score->AddScore(3);
    EXPECT_EQ(ScoreManager::Best(), 13);
    score->ResetScore();
    EXPECT_EQ(score->score, 0);
    score->AddScore(2);
    EXPECT_EQ(ScoreManager::Best(), 13) << "a lower score leaves the best";
}

TEST_F(ServicesTest, TheServicesSurviveReloadsAndLaterCopiesRemoveThemselves) {
    Open();
    ScoreManager* score = ScoreManager::instance.Get();
    SoundManagerStack* sound = SoundManagerStack::instance.Get();
    score->AddScore(5);
    sound->SoundOnOff();
    Open();
    // Gives the copies built by the second load a frame to remove themselves before they are
    // counted.
    Frames(1);
    EXPECT_EQ(ScoreManager::instance.Get(), score);
    EXPECT_EQ(SoundManagerStack::instance.Get(), sound);
    // The fresh 10 plus the 5 added before the reload.
    EXPECT_EQ(score->score, 15) << "the score carries across levels";
    EXPECT_FALSE(sound->sound);
    EXPECT_EQ(engine->FindObjectsOfType<ScoreManager>().size(), 1u);
    EXPECT_EQ(engine->FindObjectsOfType<SoundManagerStack>().size(), 1u);
}

TEST_F(ServicesTest, SoundsPlayOnlyWhileTheSwitchIsOn) {
    Open();
    SoundManagerStack* sound = SoundManagerStack::instance.Get();
    ASSERT_TRUE(sound->audioSource.Get());
    // The silent backend still keeps each sound's time: voices show what plays.
    Audio::StopAllVoices();
    sound->PlaySoundFX(StackSounds::Bounce(), 0.5f);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 1);
    sound->SoundOnOff();
    sound->PlaySoundFX(StackSounds::Bounce(), 0.5f);
    // The 1 is the first bounce, still sounding; the call made while switched off added none.
    EXPECT_EQ(Audio::PlayingVoiceCount(), 1);
    sound->SoundOnOff();
    sound->PlaySoundFX(StackSounds::Dead(), 0.5f);
    EXPECT_EQ(Audio::PlayingVoiceCount(), 2) << "overlapping the earlier one";
    Audio::StopAllVoices();
    for (auto clip : {StackSounds::Bounce(), StackSounds::Destroy(), StackSounds::InvincibleDestroy(),
                      StackSounds::Dead(), StackSounds::Win()}) {
        ASSERT_TRUE(clip);
        EXPECT_GT(clip->length(), 0.05f);
        float peak = 0;
        for (float s : clip->samples) peak = std::max(peak, std::fabs(s));
        // Samples must stay within full scale, yet peak above 0.3 so that no clip is close to
        // silence.
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.3f);
    }
}

}  // namespace
}  // namespace sandsmash::testing
