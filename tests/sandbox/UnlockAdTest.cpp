/*
 * Plays rewarded videos against the test ad network to see when the brush's unlock panel closes.
 * WatchAdToUnlock registers the brush's listener, and only a granted reward reaches it and hides
 * the panel. Loading must finish before the request, so SetUp waits first.
 */
#include "engine/core/GameObject.h"
#include "sandbox/DrawParticles.h"
#include "shell/RewardedAdController.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class UnlockAdTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ads = engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
        panel = engine->CreateObject("UnlockPanel");
        brush = engine->CreateObject("Brush")->AddComponent<DrawParticles>();
        brush->UnlockAction = panel;
        Seconds(5.0f);  // both rewarded units have loaded
    }
    RewardedAdController* ads = nullptr;
    GameObject* panel = nullptr;
    DrawParticles* brush = nullptr;
};

TEST_F(UnlockAdTest, AWatchedVideoClosesThePanelAndReplacesEarlierListeners) {
    int earlier = 0;
    ads->OnRewardedGiven.AddListener([&] { ++earlier; });
    brush->WatchAdToUnlock();
    EXPECT_EQ(ads->OnRewardedGiven.ListenerCount(), 1u);
    Seconds(2.0f);
    EXPECT_TRUE(panel->activeSelf());  // the video is still playing
    // 5.1 s after the request the reward has been given; at 2 s it had not.
    Seconds(3.1f);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(earlier, 0);
}

TEST_F(UnlockAdTest, AVideoClosedBeforeTheRewardLeavesThePanelOpen) {
    brush->WatchAdToUnlock();
    Seconds(2.0f);
    ASSERT_TRUE(net().CloseShowing());
    Seconds(1.0f);
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(UnlockAdTest, ARewardAfterTheBrushIsGoneDoesNothing) {
    brush->WatchAdToUnlock();
    Destroy(brush->gameObject());
    // The same 5.1 s that closes the panel above. The panel is a separate object, so it outlives
    // the brush and can still be checked.
    Seconds(5.1f);
    EXPECT_TRUE(panel->activeSelf());
}

}  // namespace
}  // namespace sandsmash
