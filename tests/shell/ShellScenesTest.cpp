// The shell's real scenes driven through their buttons: start-up into the main
// menu, every mode-selection button to its scene and back home, house ads on
// the way.
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "shell/InterstitialAdController.h"
#include "shell/RemoteConfigManager.h"
#include "shell/SceneLoader.h"
#include "shell/ShellScenes.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

// A stand-in for a game's screen: only its home button, back to the choice of
// games as the games' own are.
class StandInGame : public Component {
  public:
    void Home() { SceneLoader::SCENELOADER->LoadNext(SceneName::ModeSelection); }
};

void BuildStandInGame(SceneBuild&) {
    GameObject* canvas = ui::CreateCanvas("StandInCanvas");
    auto* game = GameObject::Create("StandInGame")->AddComponent<StandInGame>();
    ui::Button* home = ui::CreateButton(canvas, "HomeButton", "HOME");
    home->rect().Place({0.5f, 0.5f}, {0, 0}, {520, 160});
    ui::OnClick(home, Handle<StandInGame>(game), [](StandInGame& g) { g.Home(); });
}

class ShellScenesTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine);
        engine->AddScene("Entry", BuildEntryScene);
        engine->AddScene("MainMenu", BuildMainMenu);
        for (int level = 1; level <= 11; ++level)
            engine->AddScene("Level" + std::to_string(level), BuildStandInGame);
        engine->AddScene("ModeSelection", BuildModeSelection);
        for (SceneName g : {SceneName::FallingSand, SceneName::GamePlayKosmarSmash, SceneName::CitySmash,
                            SceneName::CharacterSelectionKosmarSmash, SceneName::StackBall, SceneName::Loader})
            engine->AddScene(ToString(g), BuildStandInGame);
        engine->LoadScene(0);
    }
    void TearDown() override {
        ui::EventSystem::current().Reset();
        Input::Reset();
        ShellTest::TearDown();
    }

    static constexpr float kDt = 1.0f / 30;
    void Wait(float seconds) { Seconds(seconds, kDt); }

    // Gives the first active UI object with this name, or null when it is hidden or absent, so the
    // tests also use it as a visibility check.
    GameObject* Element(const std::string& name) {
        GameObject* found = nullptr;
        engine->ForEachObject([&](GameObject& go) {
            if (!found && go.name == name && go.activeInHierarchy() && go.GetComponent<ui::RectTransform>())
                found = &go;
        });
        return found;
    }
    // A finger down and up on the element's centre, as a player would.
    bool Tap(const std::string& name) {
        // False means that no active element has the name. An element covered by an ad still gives
        // true, even though the press does nothing.
        GameObject* go = Element(name);
        if (!go) return false;
        Vec2 p = go->GetComponent<ui::RectTransform>()->ScreenCenter();
        Input::FeedPointerDown(0, p);
        // Down and up each get their own frame, so the UI sees a press first and a release after
        // it.
        Frames(1, kDt);
        Input::FeedPointerUp(0);
        Frames(1, kDt);
        return true;
    }
    std::string Scene() const { return engine->activeScene().name; }
    // Closes a house ad that came up at the scene's start, once it may be closed.
    void DismissAd() {
        if (!net().IsShowingFullScreen()) return;
        Wait(2.1f);
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(Tap("AdCloseButton"));
        Frames(2, kDt);
        EXPECT_FALSE(net().IsShowingFullScreen());
    }
};

TEST_F(ShellScenesTest, StartsBehindTheLoadingPanelAndOpensTheMainMenu) {
    Frames(1, kDt);
    GameObject* panel = Element("LoadingScreen");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(Element("Perecentage"));
    Wait(6);
    EXPECT_EQ(Scene(), "MainMenu");
    EXPECT_FALSE(Element("LoadingScreen"));
    EXPECT_FALSE(Element("Perecentage"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param, "main_menu_started");
    EXPECT_TRUE(SceneLoader::SCENELOADER);
    EXPECT_TRUE(InterstitialAdController::instance);
}

// The loading panel's fade-out ends before the panel is hidden: a tap on the
// menu showing through it reaches the menu once the panel is mostly faded, and
// never while the panel still covers it.
TEST_F(ShellScenesTest, TheFadingLoadingPanelLetsTapsThroughOnlyOnceMostlyFaded) {
    Frames(1, kDt);  // the loader shows its panel
    GameObject* loading = Element("Loading");
    ASSERT_TRUE(loading);
    const Animator* animator = loading->GetComponent<Animator>();
    for (int i = 0; i < 300 && animator->currentStateName() != "LoadingOut"; ++i) Frames(1, kDt);
    ASSERT_EQ(animator->currentStateName(), "LoadingOut");
    GameObject* play = Element("PlayButton");
    ASSERT_TRUE(play);
    const Vec2 at = play->GetComponent<ui::RectTransform>()->ScreenCenter();
    int covered = 0, through = 0;
    while (Element("LoadingScreen")) {
        ui::PointerEventData probe;
        probe.position = at;
        std::vector<ui::RaycastResult> hits;
        ui::EventSystem::current().RaycastAll(probe, hits);
        ASSERT_FALSE(hits.empty());
        const bool onPlay = hits[0].gameObject == play || hits[0].gameObject->parent() == play;
        if (ui::GroupAlpha(*loading) >= SceneLoader::kPassTapsBelowAlpha) {
            EXPECT_FALSE(onPlay) << "PLAY pressable under the panel at alpha " << ui::GroupAlpha(*loading);
            ++covered;
        } else {
            EXPECT_TRUE(onPlay) << "the panel at alpha " << ui::GroupAlpha(*loading) << " takes the tap";
            ++through;
        }
        Frames(1, kDt);
    }
    EXPECT_GT(covered, 0);
    EXPECT_GT(through, 0);
}

// The tap itself, a frame after the panel has mostly faded: the menu takes it.
TEST_F(ShellScenesTest, ATapOnPlayAsTheLoadingPanelFadesOpensModeSelection) {
    Frames(1, kDt);  // the loader shows its panel
    GameObject* loading = Element("Loading");
    ASSERT_TRUE(loading);
    const Animator* animator = loading->GetComponent<Animator>();
    for (int i = 0; i < 300 && !(animator->currentStateName() == "LoadingOut" &&
                                 ui::GroupAlpha(*loading) < SceneLoader::kPassTapsBelowAlpha);
         ++i)
        Frames(1, kDt);
    Frames(1, kDt);
    ASSERT_TRUE(Element("LoadingScreen")) << "the panel is still up";
    ASSERT_TRUE(Tap("PlayButton"));
    EXPECT_EQ(SceneLoader::SCENELOADER->sceneName, "ModeSelection");
}

// One way out of mode selection: the button to tap, the scene it must open and, for a city, the
// area it must store.
struct Route {
    const char* button;
    const char* scene;
    int cityArea;  // -1: not a city button
};

class ShellRoutes : public ShellScenesTest, public ::testing::WithParamInterface<Route> {};

TEST_P(ShellRoutes, ModeSelectionButtonReachesItsSceneAndComesBack) {
    const Route& r = GetParam();
    Wait(6);
    ASSERT_TRUE(Tap("PlayButton"));
    Wait(6);
    ASSERT_EQ(Scene(), "ModeSelection");
    // The ads switch is on (no remote value): mode selection, the point between games,
    // shows an interstitial, and while it is up the buttons below cannot be pressed.
    ASSERT_TRUE(net().IsShowingFullScreen());
    events.clear();
    Tap(r.button);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(SceneLoader::SCENELOADER->sceneName, "ModeSelection");
    DismissAd();
    ASSERT_TRUE(Tap(r.button));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param, "mode_selection_finished");
    EXPECT_EQ(events[0].requested, r.scene);
    if (r.cityArea >= 0) {
        EXPECT_EQ(Prefs().GetInt("CityArea"), r.cityArea);
    }
    Wait(6);
    ASSERT_EQ(Scene(), r.scene);
    if (std::string(r.scene) != "MainMenu") {
        Wait(0.3f);
        EXPECT_FALSE(net().IsShowingFullScreen());  // a game's start shows none
        ASSERT_TRUE(Tap("HomeButton"));
        Wait(6);
        EXPECT_EQ(Scene(), "ModeSelection");
    }
}

// The button doubles as the test's name, so each must be unique and hold only letters, digits or
// underscores. The two area buttons share a scene and differ in the stored area.
INSTANTIATE_TEST_SUITE_P(Buttons, ShellRoutes,
                         ::testing::Values(Route{"FallingSandCard", "FallingSand", -1},
                                           Route{"LoaderCard", "Loader", -1},
                                           Route{"CharacterSelectionKosmarSmashCard", "CharacterSelectionKosmarSmash", -1},
                                           Route{"StackBallCard", "StackBall", -1},
                                           Route{"Area0Button", "CitySmash", 0},
                                           Route{"Area2Button", "CitySmash", 2},
                                           Route{"HomeButton", "MainMenu", -1}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(ShellScenesTest, SettingsSlidersLogAndNoAdsRemovesTheBanner) {
    Wait(6);  // the banner came at 4 s
    ASSERT_TRUE(AdsFacade::IsBannerShowing());
    ASSERT_TRUE(Tap("SettingsButton"));
    GameObject* slider = Element("MusicSlider");
    ASSERT_TRUE(slider);
    auto* r = slider->GetComponent<ui::RectTransform>();
    Vec2 c = r->ScreenCenter();
    Input::FeedPointerDown(0, {r->ScreenRect().x + 2, c.y});
    Frames(1, kDt);
    Input::FeedPointerUp(0);
    Frames(1, kDt);
    bool logged = false;
    for (const auto& l : log->Texts(LogLevel::Info)) logged |= l.rfind("Music0", 0) == 0;
    EXPECT_TRUE(logged);
    ASSERT_TRUE(Tap("CloseButton"));
    GameObject* noAds = Element("NoAdsButton");
    ASSERT_TRUE(noAds);
    ui::Text* caption = noAds->GetComponentInChildren<ui::Text>();
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text, "NO ADS");
    ASSERT_TRUE(Tap("NoAdsButton"));
    EXPECT_TRUE(AdsFacade::AdsRemoved());
    EXPECT_FALSE(AdsFacade::IsBannerShowing());
    Frames(1, kDt);
    EXPECT_EQ(caption->text, "ADS REMOVED");  // the purchase shows on the button
}

}  // namespace
}  // namespace sandsmash
