// The program's real scenes from the entry scene on, driven as a player would:
// taps on named elements, drags, the back key, and a house ad closed whenever
// one comes up (each one counted).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Scenes.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/Replay.h"
#include "engine/render/Font.h"
#include "engine/render/Screen.h"
#include "engine/services/Ads.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/OsServices.h"
#include "engine/services/Settings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiRender.h"
#include "shell/RemoteConfigManager.h"
#include "shell/SceneLoader.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

// Runs the whole program without a window. Wait, WaitForScene, Click, Hold and PressKey all
// advance time through Step, so an ad that comes up during any of them is counted and, by default,
// closed. A test that ran engine frames directly would miss those ads.
class GameFlow : public EngineTest {
protected:
    // A fixed frame length makes the tests independent of the machine's speed: 600 steps are 20 s
    // of play.
    static constexpr float kDt = 1.0f / 30;

    void SetUp() override {
        EngineTest::SetUp();
        settings.dataDir = temp->File("data");
        // A file address inside the test's own temp folder keeps the run off the network.
        settings.remoteConfig.url = "file://" + temp->File("no-remote-config.json");
        // The hook comes before the settings are published and copied to the ad network, so a
        // subclass's changes reach both.
        ConfigureSettings(settings);
        Settings::SetCurrent(settings);
        // The ad network is one shared instance that outlives a test, so its settings and its
        // random seed are set anew here.
        net().settings = settings.houseAds;
        net().random.Seed(5);
        RemoteConfigManager::IsAdsEnable = true;
        Screen::SetSize(540, 960);
        Input::Reset();
        ui::InstallInputAndUi(*engine);
        RegisterScenes(*engine);
        // Scene 0 is the entry scene; it moves on to the main menu by itself, which is why the
        // tests begin by waiting for "MainMenu".
        engine->LoadScene(0);
    }
    // Input, the event system, the current settings and the fonts are shared state outside the
    // fixture. They are reset here so that the next test doesn't inherit them.
    void TearDown() override {
        ui::EventSystem::current().Reset();
        Input::Reset();
        EngineTest::TearDown();
        Settings::SetCurrent(Settings{});
        Fonts::Shutdown();
    }
    virtual void ConfigureSettings(Settings&) {}

    static ads::HouseAdsNetwork& net() { return ads::HouseAdsNetwork::Instance(); }
    std::string Scene() const { return engine->activeScene().name; }
    double Now() const { return engine->unscaledTime(); }

    // One frame; an ad that came up is counted and closed once it can be.
    void Step() {
        engine->RunFrames(1, kDt);
        const bool showing = net().IsShowingFullScreen();
        // Compares with the previous frame, so an ad is counted once when it appears, however many
        // frames it stays up.
        if (showing && !adShowing) {
            ++adsSeen;
            adTimes.push_back(Now());
        }
        adShowing = showing;
        // Asks on each frame, because an ad can't be closed at first; CloseShowing is called on
        // the first frame that allows it.
        if (showing && autoCloseAds && net().Showing().canClose) net().CloseShowing();
    }
    // Counts unscaled time, so a game that pauses or slows its own clock can't stall the wait. It
    // overruns by less than one frame.
    void Wait(double seconds) {
        const double end = Now() + seconds;
        while (Now() < end) Step();
    }
    // Matches the start of the name, so "Level" accepts "Level1". The loading panel must be gone
    // too, since the new scene is already active while the panel still covers it. If the scene
    // asked for is already open, this returns true at once without running a frame.
    bool WaitForScene(const std::string& prefix, double seconds = 15) {
        const double end = Now() + seconds;
        while (Now() < end) {
            if (Scene().rfind(prefix, 0) == 0 && !LoadingPanelUp()) return true;
            Step();
        }
        return false;
    }
    static bool LoadingPanelUp() {
        // The loader may not exist yet, or its panel may be gone; both count as no panel up.
        SceneLoader* loader = SceneLoader::SCENELOADER.Get();
        GameObject* panel = loader ? loader->LoadingScreen.Get() : nullptr;
        return panel && panel->activeSelf();
    }
    GameObject* Element(const std::string& name) {
        GameObject* found = nullptr;
        engine->ForEachObject([&](GameObject& go) {
            // The first match wins. Inactive elements are passed over, so a null result also means
            // "exists but hidden", which the panel checks rely on.
            if (!found && go.name == name && go.activeInHierarchy() && go.GetComponent<ui::RectTransform>())
                found = &go;
        });
        return found;
    }
    // Waits for a full-screen ad to go first, as it would cover the element. With autoCloseAds off
    // nothing in here closes that ad, so close it before calling. Returns false, with no press
    // made, when no active element has the name.
    bool Click(const std::string& name) {
        while (net().IsShowingFullScreen()) Step();
        GameObject* go = Element(name);
        if (!go) return false;
        Vec2 p = go->GetComponent<ui::RectTransform>()->ScreenCenter();
        // Press and release are fed on separate frames, so the UI sees the pointer down before it
        // sees it go up.
        Input::FeedPointerDown(0, p);
        Step();
        Input::FeedPointerUp(0);
        Step();
        return true;
    }
    // A finger at fractions of the screen (origin top left), held for `seconds`.
    void Hold(float fx, float fy, double seconds, float toX = -1, float toY = -1) {
        // Turns the top-left fractions into pixels counted from the bottom: on a 960 pixel high
        // screen fy = 0.7 becomes y = 288.
        const Vec2 from{fx * Screen::width(), (1 - fy) * Screen::height()};
        // A negative toX, the default, means the finger stays where it is.
        const Vec2 to = toX < 0 ? from : Vec2{toX * Screen::width(), (1 - toY) * Screen::height()};
        Input::FeedPointerDown(0, from);
        const double start = Now(), end = start + seconds;
        while (Now() < end) {
            Step();
            const float t = static_cast<float>((Now() - start) / seconds);
            // The last step can carry t past 1, so it is capped and the finger ends exactly on the
            // target.
            Input::FeedPointerMove(0, from + (to - from) * std::min(t, 1.0f));
        }
        Input::FeedPointerUp(0);
        Step();
    }
    // At 1/30 s a frame, 0.05 s holds the finger for two frames and releases it on a third.
    void Tap(float fx, float fy) { Hold(fx, fy, 0.05); }
    // Both the press and the release are fed before the one frame that handles them, so a key
    // counts as a single tap.
    void PressKey(KeyCode key) {
        Input::FeedKey(key, true);
        Input::FeedKey(key, false);
        Step();
    }

    // The fixture's own copy; changing it after SetUp doesn't by itself change the published
    // settings.
    Settings settings;
    int adsSeen = 0;
    bool adShowing = false;
    bool autoCloseAds = true;  // a player closes each ad as soon as it lets them
    // The unscaled time at which each counted ad came up, in step with adsSeen.
    std::vector<double> adTimes;
};

// Opens `scene` from the main menu through the loader, as its menu button would.
#define OPEN_FROM_MAIN_MENU(scene, prefix)                       \
    do {                                                         \
        ASSERT_TRUE(WaitForScene("MainMenu"));                   \
        SceneLoader::SCENELOADER->LoadNext(scene);               \
        ASSERT_TRUE(WaitForScene(prefix)) << "stayed on " << Scene(); \
        Wait(1);                                                 \
    } while (0)

// ---------------------------------------------------------------- the back key

struct BackCase {
    // One screen to open and where back should lead from it. Both names are compared as prefixes
    // by WaitForScene.
    SceneName open;
    const char* screen;  // the scene's name, or its start (the sand-ball levels)
    KeyCode key;
    const char* home;    // where the screen's home button leads
};
class BackKey : public GameFlow, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKey, LeadsWhereTheScreensHomeDoes) {
    const BackCase& c = GetParam();
    OPEN_FROM_MAIN_MENU(c.open, c.screen);
    PressKey(c.key);
    ASSERT_TRUE(WaitForScene(c.home)) << c.screen << " went to " << Scene();
    EXPECT_EQ(adsSeen, 0);  // inside the first 90 s of play
}
// Loader is expected to end on a level, so its screen is "Level" and its home is mode selection.
// The test names come from the scene, so a scene may be listed once only; a second row for it
// would repeat a name.
INSTANTIATE_TEST_SUITE_P(
    Screens, BackKey,
    ::testing::Values(BackCase{SceneName::ModeSelection, "ModeSelection", KeyCode::Escape, "MainMenu"},
                      BackCase{SceneName::FallingSand, "FallingSand", KeyCode::Back, "MainMenu"},
                      BackCase{SceneName::Loader, "Level", KeyCode::Escape, "ModeSelection"},
                      BackCase{SceneName::StackBall, "StackBall", KeyCode::Back, "MainMenu"},
                      BackCase{SceneName::CharacterSelectionKosmarSmash, "CharacterSelectionKosmarSmash",
                               KeyCode::Escape, "MainMenu"},
                      BackCase{SceneName::GamePlayKosmarSmash, "GamePlayKosmarSmash", KeyCode::Back, "MainMenu"},
                      BackCase{SceneName::CitySmash, "CitySmash", KeyCode::Escape, "MainMenu"}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(ToString(info.param.open)); });

// The same key from a replay script, as the program's --replay plays it.
TEST_F(GameFlow, ReplayKeyLinesWalkBackThroughTheScreens) {
    // The waits are game seconds and must outlast each scene change, or the next line would act on
    // the wrong screen.
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(ReplayScript::Parse("wait 6\n"
                                    "click PlayButton\n"
                                    "wait 6\n"
                                    "click LoaderCard\n"
                                    "wait 8\n"
                                    "key back\n"    // a sand-ball level's home: mode selection
                                    "wait 7\n"
                                    "key escape\n"  // mode selection: the main menu
                                    "wait 7\n"
                                    "key back\n"    // the main menu: the quit question
                                    "wait 1\n",
                                    "back.replay", script, error))
        << error;
    ReplayPlayer player(std::move(script));
    player.onCommand = [this, &player](const ReplayCommand& c, std::string& why) {
        // The script's clicks are resolved here, at the moment they are due, as elements exist
        // only while their scene is open. Any other command that arrives takes the null path and
        // is refused with a reason.
        GameObject* go = c.kind == ReplayCommand::Kind::Click ? Element(c.text) : nullptr;
        if (!go) {
            why = "no active UI element named " + c.text;
            return false;
        }
        player.TapPixels(go->GetComponent<ui::RectTransform>()->ScreenCenter());
        return true;
    };
    // Installs the input again with a hook that advances the script by one frame length. The hook
    // holds a reference to the local player, so it must be replaced before this test returns.
    ui::InstallInputAndUi(*engine, [&player] {
        if (!player.Step(kDt, {float(Screen::width()), float(Screen::height())})) ADD_FAILURE() << player.error();
    });
    std::vector<std::string> screens;
    // The 120 s cap ends the loop if the script never finishes; the list of screens then fails to
    // match.
    while (!player.finished() && !player.failed() && Now() < 120) {
        Step();
        // Adds a name only when it changes, which turns hundreds of frames into the short path
        // compared below.
        if (screens.empty() || screens.back() != Scene()) screens.push_back(Scene());
    }
    ASSERT_FALSE(player.failed()) << player.error();
    // Loader appears as a scene of its own before Level1. The last back key adds no entry because
    // it opens a panel on the main menu.
    EXPECT_EQ(screens, (std::vector<std::string>{"Entry", "MainMenu", "ModeSelection", "Loader", "Level1",
                                                 "ModeSelection", "MainMenu"}));
    EXPECT_TRUE(Element("QuitPanel"));
    ui::InstallInputAndUi(*engine);  // the player goes out of scope
}

TEST_F(GameFlow, BackOnTheMainMenuAsksBeforeQuitting) {
    ASSERT_TRUE(WaitForScene("MainMenu"));
    ASSERT_FALSE(Element("QuitPanel"));
    PressKey(KeyCode::Back);
    ASSERT_TRUE(Element("QuitPanel"));
    EXPECT_TRUE(Element("ExitGameButton"));
    // The key works as a toggle on this screen: the first press opens the question, the next one
    // closes it without quitting.
    PressKey(KeyCode::Escape);  // back again: stay
    EXPECT_FALSE(Element("QuitPanel"));
    PressKey(KeyCode::Escape);
    Wait(0.5);
    ASSERT_TRUE(Click("CloseQuitPanelButton"));
    EXPECT_FALSE(Element("QuitPanel"));
    // Neither way of staying, the key or the close button, may have asked to quit.
    EXPECT_FALSE(Application::quitRequested());
    PressKey(KeyCode::Escape);
    Wait(0.5);
    ASSERT_TRUE(Click("ExitGameButton"));
    EXPECT_TRUE(Application::quitRequested());
    // The quit request is held outside the fixture, so it is cleared before it can reach the next
    // test.
    Application::ResetQuit();
    EXPECT_EQ(Scene(), "MainMenu");
}

TEST_F(GameFlow, BackClosesAnOpenPanelBeforeLeavingItsScreen) {
    ASSERT_TRUE(WaitForScene("MainMenu"));
    ASSERT_TRUE(Click("SettingsButton"));
    ASSERT_TRUE(Element("SettingsPanel"));
    PressKey(KeyCode::Escape);
    EXPECT_FALSE(Element("SettingsPanel"));
    // One press does one thing: it closes the settings and must not go on to open the quit
    // question.
    EXPECT_FALSE(Element("QuitPanel"));
}

TEST_F(GameFlow, BackDuringASceneChangeDoesNotGoFurther) {
    OPEN_FROM_MAIN_MENU(SceneName::ModeSelection, "ModeSelection");
    PressKey(KeyCode::Escape);
    Wait(1);
    PressKey(KeyCode::Escape);  // under the loading panel: nothing more
    ASSERT_TRUE(WaitForScene("MainMenu"));
    Wait(1);
    // Had the second press been kept and handled on arrival, the main menu would now show its quit
    // question.
    EXPECT_FALSE(Element("QuitPanel"));
}

// ---------------------------------------------------------------- ads

// Every interstitial point may show at once: what is left is the player's choice and retries.
class GameFlowNoGap : public GameFlow {
protected:
    // With no gap in time, a missing ad can only come from the other rules, which is what the
    // tests below look at.
    void ConfigureSettings(Settings& s) override { s.adPacing.interstitialGapSeconds = 0; }
};

TEST_F(GameFlowNoGap, BackClosesAnAdOnlyOnceItsCloseButtonWould) {
    // The ad must stay up until the back key closes it, so Step may only count it here.
    autoCloseAds = false;
    ASSERT_TRUE(WaitForScene("MainMenu"));
    SceneLoader::SCENELOADER->LoadNext(SceneName::ModeSelection);
    // Gives up after 600 frames, 20 s of play; the next line then reports the missing ad.
    for (int i = 0; i < 600 && !net().IsShowingFullScreen(); ++i) Step();  // 0.2 s after the scene opened
    ASSERT_EQ(adsSeen, 1);
    ASSERT_EQ(Scene(), "ModeSelection");
    ASSERT_FALSE(net().Showing().canClose);
    PressKey(KeyCode::Back);
    // The early press is swallowed: it neither closes the ad nor leaves the screen.
    EXPECT_TRUE(net().IsShowingFullScreen());
    Wait(2.0);
    ASSERT_TRUE(net().Showing().canClose);
    PressKey(KeyCode::Back);
    EXPECT_FALSE(net().IsShowingFullScreen());
    // Leaves time for a scene change to happen, in case the key had also reached the screen below.
    Wait(5);
    EXPECT_EQ(Scene(), "ModeSelection");  // the key went to the ad, not to the screen below
}

// The parameter says whether the player presses the no-ads button first; the rest of the walk is
// the same, so the two runs differ by that choice alone.
class NoAdsChoice : public GameFlowNoGap, public ::testing::WithParamInterface<bool> {};

TEST_P(NoAdsChoice, NoAdsStopsEveryInterstitial) {
    const bool removed = GetParam();
    ASSERT_TRUE(WaitForScene("MainMenu"));
    if (removed) {
        ASSERT_TRUE(Click("NoAdsButton"));
    }
    ASSERT_TRUE(Click("PlayButton"));
    ASSERT_TRUE(WaitForScene("ModeSelection"));
    Wait(1);
    EXPECT_EQ(adsSeen, removed ? 0 : 1);  // the point between games
    ASSERT_TRUE(Click("LoaderCard"));
    ASSERT_TRUE(WaitForScene("Level"));
    Wait(1);
    // The count is cumulative: one ad from mode selection and one from the level's start.
    EXPECT_EQ(adsSeen, removed ? 0 : 2);  // a sand-ball level's start
    if (removed) {
        // Two skips match the two ads of the other run, which shows that both points were reached
        // and refused rather than missed.
        EXPECT_EQ(log->Count("Interstitial skipped: the player removed ads"), 2);
    }
}
INSTANTIATE_TEST_SUITE_P(Choice, NoAdsChoice, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Removed" : "Kept"; });

TEST_F(GameFlowNoGap, NoInterstitialFollowsARetryOrARestart) {
    OPEN_FROM_MAIN_MENU(SceneName::Loader, "Level1");
    // The count is taken after the level's own ad, so whatever follows is compared with 1 and not
    // with 0.
    const int atStart = adsSeen;
    EXPECT_EQ(atStart, 1);  // a level's start
    ASSERT_TRUE(Click("ReloadButton"));
    // The scene is called Level1 before and after the restart. Without this wait WaitForScene
    // would accept the old one at once.
    Wait(1);
    ASSERT_TRUE(WaitForScene("Level1"));
    Wait(2);
    EXPECT_EQ(adsSeen, atStart);
    EXPECT_TRUE(log->Contains("Interstitial skipped: Level1 was restarted"));

    SceneLoader::SCENELOADER->LoadNext(SceneName::StackBall);
    ASSERT_TRUE(WaitForScene("StackBall"));
    Wait(1);
    SceneLoader::SCENELOADER->LoadNext(SceneName::StackBall);  // what its retry does
    // Again the same name on both sides of the reload, so time must pass before the scene is
    // checked.
    Wait(1);
    ASSERT_TRUE(WaitForScene("StackBall"));
    Wait(2);
    // Still the count from the first level: neither opening stack ball nor reloading it added an
    // ad.
    EXPECT_EQ(adsSeen, atStart);
}

// The shipped gap: at most one interstitial per 90 s of play, none in the first 90 s.
TEST_F(GameFlow, AtMostOneInterstitialPerNinetySecondsOfPlay) {
    // The limits below are worked out for 90 s, so another default must fail here first.
    ASSERT_EQ(settings.adPacing.interstitialGapSeconds, 90);
    // One lap passes the point between games once, so repeating it offers far more chances for an
    // ad than the gap allows.
    auto toModesAndBack = [this] {
        ASSERT_TRUE(Click("PlayButton"));
        ASSERT_TRUE(WaitForScene("ModeSelection"));
        Wait(1);
        ASSERT_TRUE(Click("HomeButton"));
        ASSERT_TRUE(WaitForScene("MainMenu"));
    };
    ASSERT_TRUE(WaitForScene("MainMenu"));
    while (Now() < 300) toModesAndBack();
    // With 92 s between ads the earliest times are 90, 182 and 274 s; a fourth could come at 366
    // s, beyond the 300 s run. Hence at least two and at most three.
    ASSERT_GE(adTimes.size(), 2u);
    EXPECT_GE(adTimes[0], 90);
    for (size_t i = 1; i < adTimes.size(); ++i) EXPECT_GE(adTimes[i] - adTimes[i - 1], 90 + 2) << i;  // + the ad's own time
    EXPECT_LE(adTimes.size(), 3u);
}

// ---------------------------------------------------------------- ads over ten minutes

// A measurement rather than a check (it plays ten minutes of every game):
//   build/default/tests/app/flows_tests --gtest_also_run_disabled_tests --gtest_filter='*Tour*'
// prints the full-screen ads a player met in each game and in all
// (SANDSMASH_TOUR_NO_ADS=1: after pressing NO ADS; SANDSMASH_TOUR_SECONDS: another length).
TEST_F(GameFlow, DISABLED_TourOfEveryGameCountsFullScreenAds) {
    ASSERT_TRUE(WaitForScene("MainMenu"));
    // Only the variable's presence counts, so setting it to 0 also removes the ads.
    if (std::getenv("SANDSMASH_TOUR_NO_ADS")) {
        ASSERT_TRUE(Click("NoAdsButton"));  // the player's choice first
    }
    // Text that isn't a number reads as 0, and the tour then ends before its first game.
    const double tourSeconds = std::getenv("SANDSMASH_TOUR_SECONDS") ? std::atof(std::getenv("SANDSMASH_TOUR_SECONDS")) : 600;
    const char* games[] = {"FallingSand", "Loader", "StackBall", "CharacterSelectionKosmarSmash", "CitySmash"};
    int round = 0;
    while (Now() < tourSeconds) {
        const int beforeModes = adsSeen;
        // A round must start from one of the two menus, so a game that couldn't be left is dropped
        // through the loader.
        if (Scene() != "ModeSelection" && Scene() != "MainMenu") {  // a game that kept its player
            std::printf("[tour] no way home from %s\n", Scene().c_str());
            SceneLoader::SCENELOADER->LoadNext(SceneName::ModeSelection);
            ASSERT_TRUE(WaitForScene("ModeSelection"));
        }
        if (Scene() == "MainMenu") {
            ASSERT_TRUE(Click("PlayButton"));
            ASSERT_TRUE(WaitForScene("ModeSelection"));
        }
        Wait(1.5);
        if (adsSeen > beforeModes) std::printf("[tour] menus: %d full-screen ads\n", adsSeen - beforeModes);
        // The round number advances here, before the game opens, so one that fails to open is
        // followed by the next in the list and not by itself.
        const std::string game = games[round++ % 5];
        // Taken after the menus' wait, so ads met there are reported on their own line and not
        // charged to the game.
        const int before = adsSeen;
        const double start = Now();
        if (game == "FallingSand") {
            ASSERT_TRUE(Click("FallingSandCard"));
            ASSERT_TRUE(WaitForScene("FallingSand"));
            // Twelve slow strokes of 2 s from left to right, each starting 0.02 of the screen
            // lower than the last, from 0.4 down to 0.62.
            for (int i = 0; i < 12; ++i) Hold(0.2f, 0.4f + 0.02f * i, 2, 0.8f, 0.45f + 0.02f * i);
            Click("RestartButton");
            WaitForScene("FallingSand");
            for (int i = 0; i < 8; ++i) Hold(0.3f, 0.5f, 2, 0.7f, 0.5f);
        } else if (game == "Loader") {
            ASSERT_TRUE(Click("LoaderCard"));
            if (!WaitForScene("Level")) {  // the second entry's dead end, where it is not mended yet
                std::printf("[tour] sand ball stayed on %s\n", Scene().c_str());
                SceneLoader::SCENELOADER->LoadNext(SceneName::ModeSelection);
                WaitForScene("ModeSelection");
                // Goes to the next round directly, without the walk home or the line of results
                // for this game.
                continue;
            }
            for (int i = 0; i < 8; ++i) Hold(0.45f + 0.02f * i, 0.35f, 2.5, 0.5f, 0.75f);
            Click("ReloadButton");
            Wait(1);
            WaitForScene("Level");
            for (int i = 0; i < 8; ++i) Hold(0.5f, 0.35f, 2.5, 0.5f, 0.8f);
            Wait(3);
            // The button is there only if the level was completed; otherwise Click returns false
            // and the second level is left out.
            if (Click("NextButton")) {
                Wait(1);
                WaitForScene("Level");
                for (int i = 0; i < 6; ++i) Hold(0.5f, 0.35f, 2.5, 0.5f, 0.8f);
            }
        } else if (game == "StackBall") {
            ASSERT_TRUE(Click("StackBallCard"));
            ASSERT_TRUE(WaitForScene("StackBall"));
            // The time is checked between holds, so a run in progress can carry the visit a little
            // past 80 s.
            const double end = Now() + 80;
            while (Now() < end) {
                Hold(0.5f, 0.7f, 2.5);
                Wait(0.4);
                // A lost run and a finished level are both left by the same tap, so one branch
                // serves the two panels.
                if (Element("GameOverUI") || Element("FinishUI")) {
                    Tap(0.5f, 0.7f);  // retry, or the next level
                    Wait(1);
                    WaitForScene("StackBall");
                }
            }
        } else if (game == "CharacterSelectionKosmarSmash") {
            ASSERT_TRUE(Click("CharacterSelectionKosmarSmashCard"));
            ASSERT_TRUE(WaitForScene("CharacterSelectionKosmarSmash"));
            Wait(1);
            ASSERT_TRUE(Click("SelectedPlayerButton"));
            ASSERT_TRUE(WaitForScene("GamePlayKosmarSmash"));
            // The comma makes both calls the loop's body: a 0.1 s press and a 0.4 s pause, a
            // hundred times, which is a little over 50 s.
            for (int i = 0; i < 100; ++i) Hold(0.5f, 0.5f, 0.1), Wait(0.4);
            Click("RestartButton");
            Wait(1);
            WaitForScene("GamePlayKosmarSmash");
            for (int i = 0; i < 40; ++i) Hold(0.5f, 0.5f, 0.1), Wait(0.4);
        } else {
            ASSERT_TRUE(Click("Area0Button"));
            ASSERT_TRUE(WaitForScene("CitySmash"));
            // The taps move from 0.3 to about 0.7 of the width, so they don't all land on one
            // spot.
            for (int i = 0; i < 100; ++i) Tap(0.3f + 0.004f * i, 0.5f), Wait(0.5);
            Click("ResetGameButton");
            Wait(1);
            WaitForScene("CitySmash");
            for (int i = 0; i < 40; ++i) Tap(0.5f, 0.5f), Wait(0.5);
        }
        // Home, wherever the game keeps it (stack ball: behind its settings button).
        if (!Click("HomeButton") && Click("SettingsButton")) Click("HomeButton");
        // Still in stack ball with no home button in reach: one long hold is used to end the run,
        // and the settings button is tried again after the retry.
        if (!Element("HomeButton") && Scene() == "StackBall") {
            Hold(0.5f, 0.7f, 30);  // a run that ends; its retry shows the home panel
            Tap(0.5f, 0.7f);
            WaitForScene("StackBall");
            if (Click("SettingsButton")) Click("HomeButton");
        }
        Wait(1);
        // Waits up to 600 frames, 20 s, for a menu without its loading panel. If the game can't be
        // left, the check at the top of the next round takes over.
        for (int i = 0; i < 600 && (LoadingPanelUp() || (Scene() != "MainMenu" && Scene() != "ModeSelection")); ++i)
            Step();
        std::printf("[tour] %-30s %5.0f s: %d full-screen ads\n", game.c_str(), Now() - start, adsSeen - before);
    }
    // The first letter is left out of the search so that both "Interstitial" and "interstitial"
    // match.
    if (std::getenv("SANDSMASH_TOUR_LOG"))
        for (const auto& line : log->Lines())
            if (line.text.find("nterstitial") != std::string::npos || line.text.find("Full-screen") != std::string::npos)
                std::printf("[tour log] %s\n", line.text.c_str());
    std::printf("[tour] %.0f s of play: %d full-screen ads at", Now(), adsSeen);
    for (double t : adTimes) std::printf(" %.0f", t);
    std::printf(" s\n");
}

}  // namespace
}  // namespace sandsmash::testing
