/*
 * Checks what is drawn for an ad and who receives input while it is up. Taps and keys are fed into
 * the input system, and the ad's interface is found by object name. A large game button and a
 * component that reads raw input reveal whether anything gets past a full-screen ad. Views follow
 * the ad network as frames are stepped, so a frame or more passes between a change and the look at
 * it.
 */
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/services/Ads.h"
#include "engine/services/HouseAdsView.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using namespace ads;

class HouseAdsViewTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine);
        net().settings = HouseAdsSettings{};
        net().creatives = {{"STACK BALL", "Smash down the tower", "StackBall", 0xFF5C8A, 0xD63C6B}};
        // A game screen with a button that counts presses.
        GameObject* canvas = ui::CreateCanvas("Game");
        ui::Button* b = ui::CreateButton(canvas, "GameButton", "GO");
        // Covers the middle of the 540 by 960 screen, so a tap at centre presses it whenever no ad
        // lies on top.
        b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 600});
        b->onClick.AddListener([this] { ++gamePresses; });
    }
    // Input, the event system and the creatives are reached through static calls, so they are
    // cleared here for the next test, before the base class does its own cleanup.
    void TearDown() override {
        ui::EventSystem::current().Reset();
        Input::Reset();
        net().creatives.clear();
        EngineTest::TearDown();
    }
    static HouseAdsNetwork& net() { return HouseAdsNetwork::Instance(); }

    // Returns the first active object of that name, or null. An object that exists but is hidden
    // counts as absent, so a null result does not prove that it was destroyed.
    GameObject* Element(const std::string& name) {
        GameObject* found = nullptr;
        engine->ForEachObject([&](GameObject& go) {
            if (!found && go.name == name && go.activeInHierarchy()) found = &go;
        });
        return found;
    }
    // Press and release are fed in separate frames, so that game code polling once a frame can see
    // the finger down before it is lifted.
    void TapAt(Vec2 p) {
        Input::FeedPointerDown(0, p);
        Frames(1);
        Input::FeedPointerUp(0);
        Frames(1);
    }
    // A failed assertion leaves only this helper; the calling test carries on.
    void Tap(const std::string& name) {
        GameObject* go = Element(name);
        ASSERT_TRUE(go) << name;
        TapAt(go->GetComponent<ui::RectTransform>()->ScreenCenter());
    }
    // Serves both ad types, as their Load takes the same arguments. The result is null if the load
    // failed, and the default latency has to fit into the 1.1 s.
    template <class Ad>
    std::shared_ptr<Ad> Loaded() {
        std::shared_ptr<Ad> got;
        Ad::Load("unit", AdRequest{}, [&](std::shared_ptr<Ad> ad, const LoadAdError*) { got = ad; });
        Seconds(1.1f);
        return got;
    }
    std::string Text(const std::string& object) {
        GameObject* go = Element(object);
        auto* t = go ? go->GetComponentInChildren<ui::Text>() : nullptr;
        return t ? t->text : "";
    }

    int gamePresses = 0;
    // Half of the size set in SetUp, so it is the middle only while the screen stays at 540 by
    // 960.
    const Vec2 centre{270, 480};
};

TEST_F(HouseAdsViewTest, InterstitialCoversTheGameAndClosesAfterItsDelay) {
    // Shows first that the button reacts, so an unchanged count later means the ad caught the tap.
    TapAt(centre);
    ASSERT_EQ(gamePresses, 1);
    auto ad = Loaded<InterstitialAd>();
    ad->Show();
    Frames(1);
    ASSERT_TRUE(Element("FullScreenAd"));
    EXPECT_EQ(Element("PromoCard")->FindChild("Title")->GetComponent<ui::Text>()->text, "STACK BALL");
    TapAt(centre);  // lands on the ad, not on the game
    EXPECT_EQ(gamePresses, 1);
    EXPECT_FALSE(Element("AdCloseButton"));
    EXPECT_EQ(Text("Countdown"), "2");
    // Added to the frames already stepped, this passes the two-second delay, after which the close
    // button exists and can be tapped.
    Seconds(2.0f);
    Tap("AdCloseButton");
    Frames(1);
    EXPECT_FALSE(net().IsShowingFullScreen());
    EXPECT_FALSE(Element("FullScreenAd"));
    TapAt(centre);
    EXPECT_EQ(gamePresses, 2);
}

// Game code that reads raw input, as the brushes and weapons do.
struct RawInputReader : Component {
    // Presses and keys count only the frame in which one goes down; touchedFrames counts each
    // frame with a finger on the screen, so it also catches a touch whose start was hidden.
    int presses = 0, keys = 0, touchedFrames = 0;
    void Update() override {
        presses += Input::GetMouseButtonDown(0);
        keys += Input::GetKeyDown(KeyCode::Space);
        touchedFrames += Input::touchCount() > 0;
    }
};

TEST_F(HouseAdsViewTest, GameCodeReadsNoRawInputWhileAFullScreenAdIsUp) {
    auto* reader = GameObject::Create("reader")->AddComponent<RawInputReader>();
    TapAt(centre);
    Input::FeedKey(KeyCode::Space, true);
    Frames(1);
    Input::FeedKey(KeyCode::Space, false);
    Frames(1);
    ASSERT_EQ(reader->presses, 1);
    ASSERT_EQ(reader->keys, 1);
    // How many frames a tap spans is not fixed here, so the count so far serves as the baseline.
    int touched = reader->touchedFrames;

    auto ad = Loaded<InterstitialAd>();
    ad->Show();
    Frames(1);
    TapAt(centre);
    Input::FeedKey(KeyCode::Space, true);
    Frames(1);
    Input::FeedKey(KeyCode::Space, false);
    EXPECT_EQ(reader->presses, 1);
    EXPECT_EQ(reader->keys, 1);
    EXPECT_EQ(reader->touchedFrames, touched);
    Seconds(2.0f);
    Tap("AdCloseButton");  // the ad's own button still works
    Frames(1);
    ASSERT_FALSE(net().IsShowingFullScreen());
    EXPECT_EQ(reader->presses, 1);  // the closing tap was the ad's
    // The block has to end with the ad: this tap reaches the game again.
    TapAt(centre);
    EXPECT_EQ(reader->presses, 2);
}

TEST_F(HouseAdsViewTest, RewardedCountsDownThenShowsTheRewardAndCanCloseAnyTime) {
    auto ad = Loaded<RewardedAd>();
    int rewards = 0;
    ad->Show([&](const Reward&) { ++rewards; });
    Frames(1);
    EXPECT_TRUE(Element("AdCloseButton"));  // closing early is allowed (and earns nothing)
    EXPECT_EQ(Text("Countdown"), "5");
    EXPECT_FALSE(Element("RewardEarned"));
    Seconds(5.1f);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(Element("RewardEarned"));
    // The reward notice takes the place of the countdown once it has run out.
    EXPECT_FALSE(Element("Countdown"));
    Tap("AdCloseButton");
    EXPECT_FALSE(net().IsShowingFullScreen());
}

TEST_F(HouseAdsViewTest, BannersAreDrawnAtTheirAnchorsAndGoWhenDestroyed) {
    BannerView top("b", AdSize::FullWidth(), AdPosition::Top);
    BannerView corner("b", AdSize::MediumRectangle(), AdPosition::BottomRight);
    top.LoadAd(AdRequest{});
    corner.LoadAd(AdRequest{});
    Seconds(1.1f);
    std::vector<ui::RectTransform*> views;
    // Both views have the same name, so they are told apart by order: the top banner, loaded
    // first, is expected first.
    engine->ForEachObject([&](GameObject& go) {
        if (go.name == "Banner") views.push_back(go.GetComponent<ui::RectTransform>());
    });
    ASSERT_EQ(views.size(), 2u);
    RectF a = views[0]->ScreenRect(), b = views[1]->ScreenRect();
    EXPECT_NEAR(a.width, 540, 1);               // full width
    // Screen coordinates grow upwards: the top edge lies at 960 and the bottom edge at 0.
    EXPECT_NEAR(a.y + a.height, 960, 1);        // at the top edge
    EXPECT_NEAR(b.x + b.width, 540, 1);         // bottom right corner
    EXPECT_NEAR(b.y, 0, 1);
    // Compares the shape only, so the banner may be scaled to the screen.
    EXPECT_NEAR(b.width / b.height, 300.0f / 250.0f, 0.01f);
    top.Destroy();
    corner.Destroy();
    Frames(2);
    EXPECT_FALSE(Element("Banner"));
}

// The top banner keeps its tagline (its texts at their readable size) on the
// screens we ship for, small landscape windows and phones on their side too.
TEST_F(HouseAdsViewTest, TheTopBannerKeepsItsTaglineOnSmallWindowsAndSidewaysPhones) {
    struct Size {
        int w, h;
        float ratio;
    };
    for (const Size& size : {Size{540, 960, 0}, Size{1080, 2340, 3}, Size{1280, 720, 1}, Size{800, 450, 1},
                             Size{2340, 1080, 3}}) {
        Screen::SetSize(size.w, size.h);
        Screen::SetPixelRatio(size.ratio);
        BannerView top("b", AdSize::FullWidth(), AdPosition::Top);
        top.LoadAd(AdRequest{});
        Seconds(1.1f);
        EXPECT_TRUE(Element("Tagline")) << size.w << "x" << size.h << "@" << size.ratio;
        // The old banner has to be gone before the next size, or its tagline could be found in
        // place of the new one.
        top.Destroy();
        Frames(2);
    }
    // The pixel ratio is not tied to this test's objects, so it goes back to 0, the value the
    // first case uses.
    Screen::SetPixelRatio(0);
}

}  // namespace
}  // namespace sandsmash
