/*
 * Checks the components that place ads in scenes: AdCalls and ShowAdInter, which open an
 * interstitial, and BannerAd, which requests a banner and removes it again. Except for AdCalls,
 * they obey RemoteConfigManager::IsAdsEnable and act about 0.2 s after being enabled. The tests
 * therefore set the switch first, create the component, and look shortly before and after that
 * moment.
 */
#include "shell/AdPoints.h"
#include "shell/InterstitialAdController.h"
#include "shell/RemoteConfigManager.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class AdPointsTest : public testing::ShellTest {
protected:
    void SetUp() override {
        // The base must come first, because it prepares the engine used below.
        ShellTest::SetUp();
        engine->AddScene("Game", [](SceneBuild&) {});
        controller = engine->CreateObject("Ads")->AddComponent<InterstitialAdController>();
        // The controller starts its loads at 2 and 2.5 s, so by now both have completed.
        Seconds(4.0f);  // both interstitials ready
    }
    int Shown() const { return (controller->_interstitialAd_High && controller->_interstitialAd_High->shown()) +
                               (controller->_interstitialAd_Medium && controller->_interstitialAd_Medium->shown()); }
    InterstitialAdController* controller = nullptr;
};

TEST_F(AdPointsTest, AdCallsShowsAnInterstitialEvenWithTheSwitchOff) {
    RemoteConfigManager::IsAdsEnable = false;
    engine->CreateObject("Point")->AddComponent<AdCalls>();
    Frames(1);
    EXPECT_TRUE(net().IsShowingFullScreen());
}

// The looks at 0.15 and 0.25 s enclose the expected 0.2 s. The cases share one engine, so their
// order and the clearing up between them matter.
TEST_F(AdPointsTest, ShowAdInterWaitsAFifthOfASecondAndObeysTheSwitch) {
    struct Case {
        bool enabled, shows;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        engine->LoadScene("Game");
        RemoteConfigManager::IsAdsEnable = c.enabled;
        engine->CreateObject("Point")->AddComponent<ShowAdInter>();
        Seconds(0.15f);
        EXPECT_FALSE(net().IsShowingFullScreen());
        Seconds(0.1f);
        EXPECT_EQ(net().IsShowingFullScreen(), c.shows);
        if (net().IsShowingFullScreen()) {
            // Closing the ad and allowing time for a reload leaves the screen free and an ad
            // ready, so in the next case only the switch can prevent showing.
            Seconds(2.1f);
            net().CloseShowing();
            Seconds(1.5f);
        }
    }
}

class BannerAdTest : public testing::ShellTest {
protected:
    BannerAd* Make(bool enabled) {
        GameObject* go = engine->CreateObject("Banner");
        // The active state is set before the component is added. With false, a test can still
        // change fields such as bannerPos before the component is enabled and its delay begins.
        go->SetActive(enabled);
        auto* b = go->AddComponent<BannerAd>();
        return b;
    }
};

TEST_F(BannerAdTest, RequestsAMediumRectangleAtItsAnchorAfterAFifthOfASecond) {
    auto* b = Make(false);
    b->bannerPos = ads::AdPosition::TopRight;
    b->gameObject()->SetActive(true);
    Seconds(0.15f);
    EXPECT_FALSE(b->bannerView);
    Seconds(0.1f);
    ASSERT_TRUE(b->bannerView);
    EXPECT_EQ(b->bannerView->adUnitId(), "banner");
    EXPECT_EQ(b->bannerView->position(), ads::AdPosition::TopRight);
    EXPECT_EQ(b->bannerView->size().width, 300);
    EXPECT_EQ(b->bannerView->size().height, 250);
    EXPECT_EQ(b->gameObject()->scene(), &engine->persistentScene());
    // The request went out at about 0.2 s; the banner becomes visible only once its load has
    // completed.
    Seconds(1.1f);
    EXPECT_EQ(net().VisibleBanners().size(), 1u);
}

TEST_F(BannerAdTest, SwitchOffWhenEnabledMeansNoBannerEvenIfItTurnsOnLater) {
    RemoteConfigManager::IsAdsEnable = false;
    auto* b = Make(true);
    // Past the 0.2 s at which a request would have gone out. Turning the switch on afterwards must
    // not bring it back, since the component does not look again until it is enabled anew.
    Seconds(0.3f);
    RemoteConfigManager::IsAdsEnable = true;
    Seconds(2.0f);
    EXPECT_FALSE(b->bannerView);
    EXPECT_TRUE(net().VisibleBanners().empty());
}

TEST_F(BannerAdTest, DisablingDestroysTheBannerAndEnablingRequestsANewOne) {
    auto* b = Make(true);
    Seconds(1.5f);
    ASSERT_EQ(net().VisibleBanners().size(), 1u);
    // Keeps the first banner's handle, both to see it destroyed and to tell it from its
    // replacement.
    auto first = b->bannerView;
    b->SetEnabled(false);
    EXPECT_TRUE(first->destroyed());
    EXPECT_EQ(b->bannerView, first);  // the handle itself stays
    EXPECT_TRUE(net().VisibleBanners().empty());
    b->SetEnabled(true);
    Seconds(0.25f);
    ASSERT_TRUE(b->bannerView);
    EXPECT_NE(b->bannerView, first);
}

struct PendingDisableCase {
    const char* name;
    bool enableAgain;  // at 0.15 s, still before the first request would have come
    // Serves as the expected number of loads and of visible banners, and tells whether bannerView
    // is set.
    size_t requests;
};

class BannerAdPendingDisable : public BannerAdTest, public ::testing::WithParamInterface<PendingDisableCase> {};

// A banner asked for by a component that was disabled before its request must not appear.
TEST_P(BannerAdPendingDisable, DisablingBeforeTheRequestCancelsIt) {
    // Enabled at 0 s and disabled at 0.1 s, before the request due at 0.2 s. Enabling again at
    // 0.15 s starts a new delay that ends near 0.35 s; if the old one were still pending, two
    // loads would be counted instead of one.
    auto* b = Make(true);
    Seconds(0.1f);
    b->SetEnabled(false);
    Seconds(0.05f);
    if (GetParam().enableAgain) b->SetEnabled(true);
    Seconds(1.5f);
    EXPECT_EQ(loads.size(), GetParam().requests);
    EXPECT_EQ(static_cast<bool>(b->bannerView), GetParam().requests > 0);
    EXPECT_EQ(net().VisibleBanners().size(), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(Cases, BannerAdPendingDisable,
                         ::testing::Values(PendingDisableCase{"StaysDisabled", false, 0},
                                           PendingDisableCase{"EnabledAgain", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sandsmash
