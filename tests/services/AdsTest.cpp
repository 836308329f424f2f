/*
 * Steps engine time against one simulated ad network and checks the life of interstitials,
 * rewarded ads and banners from load to close, first on the ad objects and then through a static
 * facade that adds reloading, retries and pacing. Load results and most events arrive through
 * callbacks run while frames are stepped, so a call is followed by Seconds or Frames before its
 * outcome is read. The network is a singleton that outlives each test: the fixtures or tests reset
 * its settings, and the tests that fill its creatives empty them again.
 */
#include <cmath>
#include <thread>

#include "engine/services/Ads.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/Settings.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using namespace ads;

class AdsTest : public testing::EngineTest {
protected:
    // Replaces the whole settings object before changing single values, so an offline flag or a
    // fill rate of 0.3 left by an earlier test is gone. The fixed seed makes the fill draws repeat
    // from run to run.
    void SetUp() override {
        EngineTest::SetUp();
        net().settings = HouseAdsSettings{};
        // The time steps below are built around this second: 0.9 s is too early for a load and 1.1
        // s is enough.
        net().settings.latencySeconds = 1.0;
        net().settings.fillRate = 1.0;
        net().settings.paidValueMicros = 1234;
        net().settings.paidCurrency = "EUR";
        net().random.Seed(7);
    }
    static HouseAdsNetwork& net() { return HouseAdsNetwork::Instance(); }

    // Returns null if the load failed. The callback writes to a local by reference, so it has to
    // run before this returns: the latency must stay below the 1.1 s stepped here.
    std::shared_ptr<InterstitialAd> LoadInterstitial() {
        std::shared_ptr<InterstitialAd> got;
        InterstitialAd::Load("unit", AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, const LoadAdError*) { got = ad; });
        Seconds(1.1f);
        return got;
    }
    std::shared_ptr<RewardedAd> LoadRewarded() {
        std::shared_ptr<RewardedAd> got;
        RewardedAd::Load("unit", AdRequest{}, [&](std::shared_ptr<RewardedAd> ad, const LoadAdError*) { got = ad; });
        Seconds(1.1f);
        return got;
    }
};

TEST_F(AdsTest, LoadCompletesAfterTheLatencyOnTheMainThread) {
    bool done = false;
    std::thread::id where;
    InterstitialAd::Load("unit", AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, const LoadAdError* e) {
        // Success means an ad and a null error together; either one alone leaves done false.
        done = ad && !e;
        where = std::this_thread::get_id();
    });
    Seconds(0.9f);
    EXPECT_FALSE(done);
    // Brings the total to 1.1 s, just past the latency of 1 s, while the check before it stood at
    // 0.9 s.
    Seconds(0.2f);
    EXPECT_TRUE(done);
    EXPECT_TRUE(where == std::this_thread::get_id());
}

TEST_F(AdsTest, LoadErrorsForOfflineAndEmptyUnit) {
    // Each case has a single fault, offline with a good unit or online with an empty one, so the
    // code can only come from that fault.
    struct Case {
        bool offline;
        const char* unit;
        int code;
    } cases[] = {{true, "unit", kNetworkError}, {false, "", kInvalidRequest}};
    for (const auto& c : cases) {
        net().settings.offline = c.offline;
        // Stays -1 if the callback does not run and becomes -2 if an ad arrives where an error is
        // due, so the failure message tells the two apart.
        int code = -1;
        RewardedAd::Load(c.unit, AdRequest{}, [&](std::shared_ptr<RewardedAd> ad, const LoadAdError* e) {
            code = ad ? -2 : e->code;
        });
        Seconds(1.1f);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(AdsTest, FillRateDecidesHowManyLoadsBringAnAd) {
    net().settings.fillRate = 0.3;
    // With no latency a single frame is enough to deliver all 2000 results.
    net().settings.latencySeconds = 0;
    const int n = 2000;
    int filled = 0;
    for (int i = 0; i < n; ++i)
        InterstitialAd::Load("unit", AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, const LoadAdError*) {
            filled += ad != nullptr;
        });
    Frames(1);
    // The number filled is binomial: a mean of 600 and a sigma of sqrt(420), about 20.5. Six sigma
    // accept roughly 477 to 723, wide enough that another seed would hardly ever fail.
    double mean = n * 0.3, sigma = std::sqrt(n * 0.3 * 0.7);
    EXPECT_NEAR(filled, mean, 6 * sigma);
}

TEST_F(AdsTest, InterstitialClosesOnlyAfterItsDelayAndReportsPaidAndClosed) {
    auto ad = LoadInterstitial();
    ASSERT_TRUE(ad && ad->CanShowAd());
    int closed = 0;
    AdValue paid;
    ad->OnAdFullScreenContentClosed.AddListener([&] { ++closed; });
    ad->OnAdPaid.AddListener([&](const AdValue& v) { paid = v; });
    ad->Show();
    EXPECT_TRUE(net().IsShowingFullScreen());
    // An ad can be shown once; from Show on it no longer counts as showable, even while it is
    // still on screen.
    EXPECT_FALSE(ad->CanShowAd());
    Frames(1);
    EXPECT_EQ(paid.value, 1234);
    EXPECT_EQ(paid.currencyCode, "EUR");
    Seconds(1.5f);
    EXPECT_FALSE(net().Showing().canClose);
    // CloseShowing refuses and returns false while canClose is false. The 1.5 s are too short; the
    // 0.6 s that follow bring the total past 2.1 s, and then the same call succeeds.
    EXPECT_FALSE(net().CloseShowing());
    Seconds(0.6f);
    EXPECT_TRUE(net().CloseShowing());
    EXPECT_FALSE(net().IsShowingFullScreen());
    EXPECT_EQ(closed, 0);  // delivered with the next pump
    Frames(1);
    EXPECT_EQ(closed, 1);
}

TEST_F(AdsTest, RewardedGrantsOnlyAfterTheCountdown) {
    auto ad = LoadRewarded();
    ASSERT_TRUE(ad);
    int rewards = 0;
    ad->Show([&](const Reward&) { ++rewards; });
    // Stops just short of the five-second countdown. The next 0.2 s cross it, and the reward comes
    // while the ad is still up, not when it closes.
    Seconds(4.9f);
    EXPECT_EQ(rewards, 0);
    EXPECT_GT(net().Showing().countdown, 0.0);
    Seconds(0.2f);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(net().Showing().rewardGranted);
    // More time on the finished ad must not grant the reward a second time.
    Seconds(3.0f);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(net().CloseShowing());
}

TEST_F(AdsTest, RewardedClosedEarlyGrantsNothing) {
    auto ad = LoadRewarded();
    ASSERT_TRUE(ad);
    int rewards = 0, closed = 0;
    ad->OnAdFullScreenContentClosed.AddListener([&] { ++closed; });
    ad->Show([&](const Reward&) { ++rewards; });
    Seconds(2.0f);
    // Unlike an interstitial, a rewarded ad can be closed while its countdown still runs.
    EXPECT_TRUE(net().CloseShowing());
    // Runs past the point where the countdown would have ended, so a reward that came late in
    // spite of the close would be counted.
    Seconds(6.0f);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(closed, 1);
}

TEST_F(AdsTest, ShowingTwiceOrOverAnotherAdFailsToOpen) {
    auto first = LoadInterstitial();
    auto second = LoadInterstitial();
    int failedFirst = 0, failedSecond = 0, code = 0;
    first->OnAdFullScreenContentFailed.AddListener([&](const AdError&) { ++failedFirst; });
    second->OnAdFullScreenContentFailed.AddListener([&](const AdError& e) {
        ++failedSecond;
        code = e.code;
    });
    first->Show();
    // The first ad still holds the screen, so this one does not open. The refusal is reported to
    // the second ad's own listener, with the next frame.
    second->Show();
    Frames(1);
    EXPECT_EQ(failedSecond, 1);
    EXPECT_EQ(code, kAnotherAdShowing);
    Seconds(2.1f);
    ASSERT_TRUE(net().CloseShowing());
    // The screen is free again, but this ad was used up by its first show. A final count of one
    // also shows that the second ad's failure was not reported here.
    first->Show();
    Frames(1);
    EXPECT_EQ(failedFirst, 1);
}

TEST_F(AdsTest, DestroyedAdDeliversNoEvents) {
    auto ad = LoadInterstitial();
    int events = 0;
    ad->OnAdFullScreenContentClosed.AddListener([&] { ++events; });
    ad->OnAdPaid.AddListener([&](const AdValue&) { ++events; });
    ad->Show();
    // Comes before the next frame, so even the paid event that Show has set off is dropped along
    // with the later closed event.
    ad->Destroy();
    Seconds(2.1f);
    EXPECT_TRUE(net().CloseShowing());  // what is on screen stays until closed
    Frames(1);
    EXPECT_EQ(events, 0);
}

TEST_F(AdsTest, BannerIsDrawnAtItsAnchorOnceLoadedUntilDestroyed) {
    BannerView banner("banner", AdSize::MediumRectangle(), AdPosition::BottomLeft);
    int loaded = 0;
    banner.OnBannerAdLoaded.AddListener([&] { ++loaded; });
    banner.LoadAd(AdRequest{});
    EXPECT_TRUE(net().VisibleBanners().empty());
    Seconds(1.1f);
    EXPECT_EQ(loaded, 1);
    auto shown = net().VisibleBanners();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].position, AdPosition::BottomLeft);
    EXPECT_EQ(shown[0].size.width, 300);
    EXPECT_EQ(shown[0].size.height, 250);
    banner.Destroy();
    // No frame is stepped after Destroy: the banner has to leave the list at once.
    EXPECT_TRUE(net().VisibleBanners().empty());
}

TEST_F(AdsTest, CreativePromotesAnotherGameThanTheOneOnScreen) {
    // An empty scene is enough, since only its name is compared with the sceneName of the
    // creatives.
    engine->AddScene("StackBall", [](SceneBuild&) {});
    engine->LoadScene("StackBall");
    net().creatives = {{"Stack Ball", "", "StackBall"}, {"City Smash", "", "CitySmash"}};
    // Creatives are used in turn, so one round could pick the right one by luck. Over three rounds
    // the turn of StackBall has to be passed over.
    for (int i = 0; i < 3; ++i) {
        auto ad = LoadInterstitial();
        ad->Show();
        EXPECT_EQ(net().Showing().creative.sceneName, "CitySmash");
        Seconds(2.1f);
        net().CloseShowing();
    }
    net().creatives.clear();
}

// ---------------------------------------------------------------- facade

class FacadeTest : public AdsTest {};

TEST_F(FacadeTest, RewardedCompletionIsTrueOnlyForAWatchedVideo) {
    AdsFacade::Initialize();
    // Initialize starts the loads by itself; this gives the rewarded one time to arrive.
    Seconds(1.1f);
    ASSERT_TRUE(AdsFacade::IsRewardedVideoAvailable());
    std::vector<bool> results;
    AdsFacade::ShowRewardedVideo([&](bool ok) { results.push_back(ok); });
    Seconds(5.1f);
    ASSERT_TRUE(net().CloseShowing());
    Frames(1);
    Seconds(1.1f);  // reloaded after the show
    ASSERT_TRUE(AdsFacade::IsRewardedVideoAvailable());
    AdsFacade::ShowRewardedVideo([&](bool ok) { results.push_back(ok); });
    // Closed after 1 s of the five, so this show reports false where the first, watched for 5.1 s,
    // reported true. Each show adds exactly one result.
    Seconds(1.0f);
    ASSERT_TRUE(net().CloseShowing());
    Frames(1);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST_F(FacadeTest, RewardedWithNothingReadyCompletesWithFalse) {
    AdsFacade::Initialize();
    std::vector<bool> results;
    // No time has passed since Initialize, so its load is still under way. The callback must run
    // all the same, once and with false, or a caller waiting for it would hang.
    AdsFacade::ShowRewardedVideo([&](bool ok) { results.push_back(ok); });
    Frames(1);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_FALSE(net().IsShowingFullScreen());
}

TEST_F(FacadeTest, RemovedAdsStopBannersAndInterstitialsButNotRewarded) {
    AdsFacade::Initialize();
    // Lets the loads finish first, so the interstitial below is refused because ads were removed
    // and not because none was ready.
    Seconds(1.1f);
    AdsFacade::RemoveAds(true);
    EXPECT_EQ(Prefs().GetInt(AdsFacade::kRemoveAdsKey), 1);  // stored, so the next run remembers
    AdsFacade::ShowBanner(BannerPosition::TOP, BannerType::Adaptive);
    Seconds(1.1f);
    EXPECT_TRUE(net().VisibleBanners().empty());
    int closed = 0;
    AdsFacade::ShowInterstitial([&] { ++closed; });
    Frames(1);
    EXPECT_FALSE(net().IsShowingFullScreen());
    // The close callback runs though nothing was shown, so game code that continues from it is not
    // stuck.
    EXPECT_EQ(closed, 1);
    AdsFacade::ShowRewardedVideo(nullptr);
    EXPECT_TRUE(net().IsShowingFullScreen());
}

// Pacing with the shipped gap of 90 s: counted from the start and from the
// close of the last full-screen ad, a rewarded one included.
TEST_F(FacadeTest, InterstitialsWaitForTheGapAfterTheStartAndAfterEachFullScreenAd) {
    // The waits below are worked out for 90 s; another default would make them meaningless, so the
    // test stops here.
    ASSERT_EQ(Settings::Current().adPacing.interstitialGapSeconds, 90);
    AdsFacade::Initialize();
    Seconds(89);
    EXPECT_FALSE(AdsFacade::MayShowInterstitial());
    EXPECT_TRUE(log->Contains("Interstitial skipped: 89 s of play since the last one, 90 s needed"));
    AdsFacade::ShowInterstitial();  // refused by the pacing too
    EXPECT_FALSE(net().IsShowingFullScreen());
    Seconds(1.1f);
    ASSERT_TRUE(AdsFacade::MayShowInterstitial());
    AdsFacade::ShowInterstitial();
    ASSERT_TRUE(net().IsShowingFullScreen());
    // If these 30 s counted, the 89 s after the close would already make 119 and the next check
    // would find an interstitial allowed.
    Seconds(30);  // time on the ad is not play
    ASSERT_TRUE(net().CloseShowing());
    Seconds(89);
    EXPECT_FALSE(AdsFacade::MayShowInterstitial());
    Seconds(1.1f);
    EXPECT_TRUE(AdsFacade::MayShowInterstitial());

    Seconds(1.1f);
    ASSERT_TRUE(AdsFacade::IsRewardedVideoAvailable());
    AdsFacade::ShowRewardedVideo(nullptr);
    Seconds(5.1f);
    ASSERT_TRUE(net().CloseShowing());
    Frames(1);
    // The gap had been met before the rewarded ad opened, so only the restart of the count at its
    // close can make this false.
    EXPECT_FALSE(AdsFacade::MayShowInterstitial());
}

// One row of the pacing table: what names the case in test names and messages, and line is the log
// text expected for a refusal, or null where the ad is allowed.
struct PacingCase {
    const char* what;
    bool removeAds;
    const char* firstScene;
    const char* secondScene;
    bool allowed;
    const char* line;
};
class InterstitialPacing : public FacadeTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(InterstitialPacing, RemovedAdsAndRestartedScenesGetNone) {
    const PacingCase& c = GetParam();
    Settings s;
    // Without a gap, elapsed time cannot refuse an ad, which leaves the scene change and the
    // removed ads to decide.
    s.adPacing.interstitialGapSeconds = 0;
    Settings::SetCurrent(s);
    engine->AddScene("Level1", [](SceneBuild&) {});
    engine->AddScene("Level2", [](SceneBuild&) {});
    AdsFacade::Initialize();
    AdsFacade::RemoveAds(c.removeAds);
    ASSERT_TRUE(engine->LoadScene(c.firstScene));
    // Loading the same name twice in a row counts as a restart; Level1 followed by Level2 counts
    // as progress.
    ASSERT_TRUE(engine->LoadScene(c.secondScene));
    EXPECT_EQ(AdsFacade::MayShowInterstitial(), c.allowed) << c.what;
    if (c.line) EXPECT_TRUE(log->Contains(c.line)) << c.what;
    // The current settings are shared by the whole process, so the default gap is put back for the
    // tests that follow.
    Settings::SetCurrent(Settings{});
}
INSTANTIATE_TEST_SUITE_P(
    Cases, InterstitialPacing,
    ::testing::Values(PacingCase{"next level", false, "Level1", "Level2", true, nullptr},
                      PacingCase{"restart", false, "Level1", "Level1", false, "Interstitial skipped: Level1 was restarted"},
                      PacingCase{"no ads", true, "Level1", "Level2", false, "Interstitial skipped: the player removed ads"}),
    [](const auto& info) { return testing::CaseName(info.param.what); });

TEST_F(FacadeTest, BannerShowsAtTheTopFullWidthAndHides) {
    AdsFacade::Initialize();
    AdsFacade::ShowBanner(BannerPosition::TOP, BannerType::Adaptive);
    Seconds(1.1f);
    auto shown = net().VisibleBanners();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].position, AdPosition::Top);
    // An adaptive banner carries a width of 0, meaning the full width of the screen and not an
    // empty banner.
    EXPECT_EQ(shown[0].size.width, 0);
    EXPECT_TRUE(AdsFacade::IsBannerShowing());
    AdsFacade::HideBanner();
    EXPECT_TRUE(net().VisibleBanners().empty());
    EXPECT_EQ(AdsFacade::calls().showBanner, 1);
    EXPECT_EQ(AdsFacade::calls().hideBanner, 1);
}

TEST_F(FacadeTest, FailedBannerLoadIsRetried) {
    net().settings.offline = true;
    AdsFacade::Initialize();
    AdsFacade::ShowBanner(BannerPosition::BOTTOM, BannerType::Banner);
    Seconds(2.0f);
    EXPECT_TRUE(net().VisibleBanners().empty());
    net().settings.offline = false;
    // The first load fails within the 2 s above. From there the wait covers the retry interval,
    // the 1 s latency of the new load and some slack.
    Seconds(static_cast<float>(AdsFacade::kRetryLoadSeconds) + 1.5f);
    ASSERT_EQ(net().VisibleBanners().size(), 1u);
    EXPECT_EQ(net().VisibleBanners()[0].position, AdPosition::Bottom);
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {

class BannerCreativeTest : public testing::EngineTest {};

TEST_F(BannerCreativeTest, BannerStayingThroughASceneChangeNeverPromotesTheNewScene) {
    auto& net = ads::HouseAdsNetwork::Instance();
    // This fixture does not derive from AdsTest, so it resets the settings itself and runs on the
    // default latency, which has to fit into the 1.1 s below.
    net.settings = HouseAdsSettings{};
    net.creatives = {{"Stack Ball", "", "StackBall"}, {"City Smash", "", "CitySmash"}};
    engine->AddScene("Menu", [](SceneBuild&) {});
    engine->AddScene("StackBall", [](SceneBuild&) {});
    // No creative promotes Menu, so both may be picked and the banner starts with the first.
    engine->LoadScene("Menu");
    ads::BannerView banner("b", ads::AdSize::Banner(), ads::AdPosition::Top);
    banner.LoadAd(ads::AdRequest{});
    Seconds(1.1f);
    ASSERT_EQ(net.VisibleBanners().size(), 1u);
    ASSERT_EQ(net.VisibleBanners()[0].creative.sceneName, "StackBall");  // the first in turn
    engine->LoadScene("StackBall");
    // The banner is neither destroyed nor loaded again; within one frame of the scene change it
    // has to swap its creative by itself.
    Frames(1);
    EXPECT_EQ(net.VisibleBanners()[0].creative.sceneName, "CitySmash");
    net.creatives.clear();
}

}  // namespace
}  // namespace sandsmash
