/*
 * Lets engine time pass in steps and checks when an effect object switches itself off, and which
 * SandboxChallenges component the static Instance points to. The delay tests look just before and
 * just after the expected moment, so a small frame error passes and a wrong delay does not.
 * Nothing here starts the wait directly: activating the object does.
 */
#include "engine/core/GameObject.h"
#include "sandbox/SandboxControls.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class ControlsTest : public testing::EngineTest {};

TEST_F(ControlsTest, AnEffectDisappearsTimetoDisableSecondsAfterEachActivation) {
    GameObject* effect = engine->CreateObject("Effect");
    effect->AddComponent<GetActiveParticle>()->TimetoDisable = 4;
    Seconds(3.9f);
    EXPECT_TRUE(effect->activeSelf());
    Seconds(0.2f);
    EXPECT_FALSE(effect->activeSelf());
}

TEST_F(ControlsTest, ReactivatingAfterAnEarlyDeactivationWaitsTheFullTimeAgain) {
    GameObject* effect = engine->CreateObject("Effect");
    effect->AddComponent<GetActiveParticle>()->TimetoDisable = 4;
    Seconds(1.0f);
    effect->SetActive(false);
    effect->SetActive(true);
    Seconds(3.9f);  // 4.9 s after the first activation: its routine ended with the deactivation
    EXPECT_TRUE(effect->activeSelf());
    Seconds(0.2f);
    EXPECT_FALSE(effect->activeSelf());
}

TEST_F(ControlsTest, TheDelayIsReadWhenTheWaitStarts) {
    GameObject* effect = engine->CreateObject("Effect");
    GetActiveParticle* c = nullptr;
    {
        Engine::DeferScope defer(*engine);  // set the field before OnEnable, as scene data would
        c = effect->AddComponent<GetActiveParticle>();
        c->TimetoDisable = 1;
    }
    Seconds(0.5f);
    c->TimetoDisable = 10;  // too late for this activation
    // 1.1 s in total is past the 1 s read at activation and far short of 10.
    Seconds(0.6f);
    EXPECT_FALSE(effect->activeSelf());
    effect->SetActive(true);
    // The second activation reads the new value, so 9.9 s is still inside its wait.
    Seconds(9.9f);
    EXPECT_TRUE(effect->activeSelf());
}

TEST_F(ControlsTest, SandboxChallengesKeepsTheFirstLiveInstance) {
    auto* first = engine->CreateObject("A")->AddComponent<SandboxChallenges>();
    auto* second = engine->CreateObject("B")->AddComponent<SandboxChallenges>();
    EXPECT_EQ(SandboxChallenges::Instance.Get(), first);
    // The later component is still created; it just does not take over Instance.
    EXPECT_NE(second, nullptr);
    Destroy(first->gameObject());
    Frames(1);
    EXPECT_FALSE(SandboxChallenges::Instance);
    auto* third = engine->CreateObject("C")->AddComponent<SandboxChallenges>();
    EXPECT_EQ(SandboxChallenges::Instance.Get(), third);
}

}  // namespace
}  // namespace sandsmash
