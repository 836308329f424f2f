/*
 * Runs the interstitial and rewarded controllers on simulated time and checks when they load, what
 * they show and who receives the reward. Each controller keeps a High and a Medium ad, and ShowAd
 * tries High, then Medium, then AdsFacade. The fixture records started loads in loads and stands
 * in for the ad network through net(), so the tests advance the time, show or close an ad and
 * compare the list. Most expectations depend on the exact time elapsed since the controller was
 * created.
 */
#include "shell/InterstitialAdController.h"
#include "shell/RewardedAdController.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class AdControllersTest : public testing::ShellTest {
protected:
    InterstitialAdController* MakeInterstitial() {
        return engine->CreateObject("Interstitial")->AddComponent<InterstitialAdController>();
    }
    RewardedAdController* MakeRewarded() {
        return engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
    }
    // Loads started between now and `seconds` later.
    std::vector<std::string> LoadsDuring(float seconds) {
        // Clearing first makes successive calls cover adjoining stretches of time, so a load is
        // counted in exactly one of them.
        loads.clear();
        Seconds(seconds);
        return loads;
    }
    using Units = std::vector<std::string>;
};

// The stretches end at 1.95, 2.05, 2.45 and 2.55 s, which pins the loads to within 0.1 s around 2
// and 2.5 s.
TEST_F(AdControllersTest, InterstitialPreloadsHighAtTwoSecondsAndMediumHalfASecondLater) {
    MakeInterstitial();
    EXPECT_EQ(LoadsDuring(1.95f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"inter-high"});
    EXPECT_EQ(LoadsDuring(0.4f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"inter-medium"});
}

TEST_F(AdControllersTest, RewardedPreloadsHighAtThreeSecondsAndMediumHalfASecondLater) {
    MakeRewarded();
    EXPECT_EQ(LoadsDuring(2.95f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"rewarded-high"});
    EXPECT_EQ(LoadsDuring(0.4f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"rewarded-medium"});
}

TEST_F(AdControllersTest, ControllersSurviveSceneLoadsAndTheNewestIsTheInstance) {
    auto* first = MakeInterstitial();
    Frames(1);
    // The object must have left its scene for the persistent one after a single frame.
    EXPECT_EQ(first->gameObject()->scene(), &engine->persistentScene());
    auto* second = MakeInterstitial();
    // Checked without running a frame, so the instance must be replaced as soon as the component
    // is added.
    EXPECT_EQ(InterstitialAdController::instance.Get(), second);
}

// ShowAd comes at 0.5 s with nothing loaded. The four stretches then end at 1.45, 1.55, 2.45 and
// 2.55 s.
TEST_F(AdControllersTest, ShowAdBeforeAnyLoadGoesToTheFacadeAndReloadsBothUnits) {
    auto* c = MakeInterstitial();
    Seconds(0.5f);
    c->ShowAd();
    EXPECT_EQ(AdsFacade::calls().showInterstitial, 1);
    // The opening's own loads come at 2 and 2.5 s; the reloads at 1.5 and 2.5 s.
    EXPECT_EQ(LoadsDuring(0.95f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"inter-high"});
    EXPECT_EQ(LoadsDuring(0.9f), (Units{"inter-high"}));       // the opening, at 2 s
    EXPECT_EQ(LoadsDuring(0.1f), (Units{"inter-medium", "inter-medium"}));  // both at 2.5 s
}

// The delays follow each other: ShowAd at 4 s loads High at 5 s and Medium only at 6 s. Loads that
// fail offline are recorded too, which is what lets the test see them.
TEST_F(AdControllersTest, ReloadAgainWaitsOneSecondBeforeEachUnit) {
    net().settings.offline = true;  // the opening's loads fail: nothing is ready
    auto* c = MakeRewarded();
    Seconds(4.0f);
    EXPECT_FALSE(c->_rewardedAd_High);
    c->ShowAd();
    EXPECT_EQ(AdsFacade::calls().showRewarded, 1);
    EXPECT_EQ(LoadsDuring(0.95f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"rewarded-high"});
    EXPECT_EQ(LoadsDuring(0.9f), Units{});
    EXPECT_EQ(LoadsDuring(0.1f), Units{"rewarded-medium"});
}

TEST_F(AdControllersTest, InterstitialShowsHighThenMediumAndReloadsAfterClosing) {
    auto* c = MakeInterstitial();
    Seconds(4.0f);
    ASSERT_TRUE(c->_interstitialAd_High && c->_interstitialAd_Medium);
    // A copy of the handle, because the controller's own one is emptied when the ad closes.
    auto high = c->_interstitialAd_High;
    c->ShowAd();
    EXPECT_TRUE(high->shown());
    Seconds(2.1f);
    loads.clear();
    ASSERT_TRUE(net().CloseShowing());
    Frames(1);
    EXPECT_EQ(loads, Units{"inter-high"});  // the closed unit loads again
    EXPECT_FALSE(c->_interstitialAd_High);  // until that load completes
    auto medium = c->_interstitialAd_Medium;
    // High is still loading again at this point, so the controller has to fall back to Medium.
    c->ShowAd();
    EXPECT_TRUE(medium->shown());
    EXPECT_EQ(AdsFacade::calls().showInterstitial, 0);
}

TEST_F(AdControllersTest, FailedToOpenReloadsTheSameUnit) {
    auto* c = MakeInterstitial();
    Seconds(4.0f);
    auto medium = c->_interstitialAd_Medium;
    // Shown directly, past the controller, to occupy the screen. Medium then fails to open, and
    // the controller must discard that ad and load the same unit again.
    c->_interstitialAd_High->Show();  // something else is on screen
    loads.clear();
    c->_interstitialAd_Medium->Show();
    Frames(1);
    EXPECT_EQ(loads, Units{"inter-medium"});
    EXPECT_TRUE(medium->destroyed());
}

// Two videos are shown: the first is closed after 2 s and grants nothing, the second runs 5.1 s
// and grants once. That reward comes while the video is still open, and closing it must not add
// another.
TEST_F(AdControllersTest, RewardRunsOnlyWhenTheVideoIsWatchedToTheEnd) {
    auto* c = MakeRewarded();
    Seconds(5.0f);
    int rewards = 0;
    c->OnRewardedGiven.RemoveAllListeners();
    c->OnRewardedGiven.AddListener([&] { ++rewards; });
    c->ShowAd();
    Seconds(2.0f);
    loads.clear();
    ASSERT_TRUE(net().CloseShowing());  // closed before the reward
    Frames(1);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(loads, Units{"rewarded-high"});

    c->ShowAd();  // the Medium unit is ready
    Seconds(5.1f);
    EXPECT_EQ(rewards, 1);
    ASSERT_TRUE(net().CloseShowing());
    Frames(1);
    EXPECT_EQ(rewards, 1);
}

TEST_F(AdControllersTest, PaidEventWritesOneInfoLine) {
    auto* c = MakeRewarded();
    Seconds(5.0f);
    c->ShowAd();
    Frames(1);
    EXPECT_EQ(log->Count("Rewarded ad paid 1234 EUR."), 1);
}

// Callers share one controller, so each clears the listeners before adding its own; otherwise one
// video would reward both games. The lambda copies game, since the loop variable changes.
TEST_F(AdControllersTest, OnlyTheLastCallersHandlerIsAttached) {
    auto* c = MakeRewarded();
    Seconds(5.0f);
    std::vector<std::string> granted;
    for (const char* game : {"planets", "city"}) {
        auto* ads = RewardedAdController::instance.Get();
        ads->OnRewardedGiven.RemoveAllListeners();
        ads->OnRewardedGiven.AddListener([&granted, game] { granted.push_back(game); });
    }
    c->ShowAd();
    Seconds(5.1f);
    EXPECT_EQ(granted, Units{"city"});
}

// Being offline during the controller's loads and online for the facade's retry leaves only the
// facade with a video. Its reward comes through CompleteMethod at closing, unlike the controller's
// own ads, which grant during the video; a false argument grants nothing.
TEST_F(AdControllersTest, FacadeFallbackGrantsThroughCompleteMethod) {
    net().settings.offline = true;
    auto* c = MakeRewarded();
    AdsFacade::Initialize();  // the facade's own load fails too, and retries later
    Seconds(4.0f);
    net().settings.offline = false;
    Seconds(static_cast<float>(AdsFacade::kRetryLoadSeconds));
    ASSERT_TRUE(AdsFacade::IsRewardedVideoAvailable());
    ASSERT_FALSE(c->_rewardedAd_High);
    int rewards = 0;
    c->OnRewardedGiven.AddListener([&] { ++rewards; });
    c->ShowAd();
    Seconds(5.1f);
    EXPECT_EQ(rewards, 0);  // granted by the facade only when the video closes
    ASSERT_TRUE(net().CloseShowing());
    Frames(1);
    EXPECT_EQ(rewards, 1);
    c->CompleteMethod(false);
    EXPECT_EQ(rewards, 1);
}

// High loads start at 2 s and 2.55 s. By 3.15 s the first has set the handle, and by 3.65 s the
// second has replaced it with a different ad.
TEST_F(AdControllersTest, SecondLoadWhileLoadingLetsTheLastCompletionSetTheHandle) {
    auto* c = MakeInterstitial();
    Seconds(2.05f);  // the High load is running
    Seconds(0.5f);
    c->LoadAd_High();  // a second load of the same unit
    Seconds(0.6f);     // the first completes
    auto first = c->_interstitialAd_High;
    ASSERT_TRUE(first);
    Seconds(0.5f);     // the second completes
    EXPECT_TRUE(c->_interstitialAd_High);
    EXPECT_NE(c->_interstitialAd_High, first);
}

}  // namespace
}  // namespace sandsmash
