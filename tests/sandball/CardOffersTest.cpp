// The result cards' video offers on the real ad controller: five times the
// collected balls (then the next level) and +100 coins, paid only for a video
// watched to its reward.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "sandball/GameManager.h"
#include "shell/RewardedAdController.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

// Starts with level 3 just won, 7 balls collected and 10 coins stored, so a test can start an
// offer at once.
class CardOffersTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Thirteen empty scenes, 0 to 12, give the loader level 3 to open and the five times offer
        // a level 4 to go to.
        for (int i = 0; i <= 12; ++i) engine->AddScene("Scene" + std::to_string(i), [](SceneBuild&) {});
        // The level and money are stored before the loader and the game manager exist, as both
        // start from these values.
        Prefs().SetInt(StoredKeys::kLastLevel, 3);
        Prefs().SetInt(StoredKeys::kMoney, 10);
        GameObject::Create("Loader")->AddComponent<Loader>();
        Frames(2);  // the loader opens level 3
        gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        gm->level = 3;
        cards = GameObject::Create("UIManager")->AddComponent<UIManager>();
        gm->PlayerWon(7);
    }
    int Money() const { return Prefs().GetInt(StoredKeys::kMoney); }

    GameManager* gm = nullptr;
    UIManager* cards = nullptr;
};

TEST_F(CardOffersTest, WithoutAnAdControllerAnOfferDoesNothingAndSaysNothing) {
    const size_t lines = log->Lines().size();
    cards->WatchForCoins();
    cards->WatchForFiveTimes();
    // Longer than the 5.5 seconds after which the other tests see a payment, so a late one would
    // show up here too.
    Seconds(6);
    EXPECT_EQ(gm->wallet.money, 10);
    EXPECT_EQ(engine->activeScene().buildIndex, 3);
    EXPECT_EQ(log->Lines().size(), lines);
}

TEST_F(CardOffersTest, TheCoinsVideoPaysAHundredOnlyWhenWatchedAndLeavesTheCardOpen) {
    auto* ads = engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
    Seconds(5.0f);  // both rewarded units have loaded
    int earlier = 0;
    // Stands for a listener left by someone else: the offer must remove it, so the count is 1
    // afterwards and earlier stays 0.
    ads->OnRewardedGiven.AddListener([&] { ++earlier; });
    cards->WatchForCoins();
    EXPECT_EQ(ads->OnRewardedGiven.ListenerCount(), 1u) << "the offer replaces what was there";
    Seconds(2.0f);
    // Two seconds in, the video is showing but has not reached its reward; CloseShowing returning
    // true confirms there was one to close.
    ASSERT_TRUE(net().CloseShowing());  // closed before the reward: nothing
    Seconds(1.0f);
    EXPECT_EQ(gm->wallet.money, 10);

    cards->WatchForCoins();
    // Runs past the reward this time. The total is 10 + 100, which also shows that the closed
    // video was not paid late.
    Seconds(5.5f);
    EXPECT_EQ(gm->wallet.money, 110);
    EXPECT_EQ(Money(), 110) << "stored when paid";
    EXPECT_EQ(engine->activeScene().buildIndex, 3);
    EXPECT_EQ(earlier, 0);
}

TEST_F(CardOffersTest, TheFiveTimesVideoPaysFiveTimesTheBallsThenOpensTheNextLevel) {
    engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
    Seconds(5.0f);
    cards->WatchForFiveTimes();
    Seconds(2.0f);
    EXPECT_EQ(gm->wallet.money, 10) << "not before the reward";
    // Now 5.5 seconds after the offer, the reward has come: 10 + 5 * 7 = 45 coins, and level 4
    // follows level 3.
    Seconds(3.5f);
    EXPECT_EQ(Money(), 10 + 5 * 7);
    EXPECT_EQ(engine->activeScene().buildIndex, 4);
}

}  // namespace
}  // namespace sandsmash
