/*
 * Presses the menu handlers directly, without buttons, and looks at what they leave behind: the
 * scene name requested from the SceneLoader, the analytics events recorded by the fixture, stored
 * preferences, opened addresses, ad calls and log lines. SetUp puts all three menu components on
 * one object and runs their first frame, then clears the events, so a test sees only what its own
 * presses cause. Leaving a screen must request the load first and send its event second, because
 * the recorder notes the requested scene at the moment of sending.
 */
#include "engine/core/PreferenceStore.h"
#include "engine/services/OsServices.h"
#include "engine/ui/UiBuilder.h"
#include "shell/MainMenuSandBox.h"
#include "shell/ModeSelectionSandBox.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class MenusTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A bare loader: the handlers only need somewhere to send their requests.
        engine->CreateObject("SceneLoader")->AddComponent<SceneLoader>();
        // The three components share one object, so a test can reach another component's object
        // through any of them.
        GameObject* go = engine->CreateObject("Menus");
        menu = go->AddComponent<MainMenuSandBox>();
        extra = go->AddComponent<MainMenu>();
        modes = go->AddComponent<ModeSelectionSandBox>();
        Frames(1);  // the opening request and the screens' "started" events
        // Must follow the frame above; otherwise the start events would be counted as results of
        // the first press.
        events.clear();
        // Addresses are only collected, so nothing is opened on the machine that runs the tests;
        // returning true reports success to the caller.
        Application::SetOpener([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this fixture and the quit request outlives a test, so both are
        // cleared before the fixture goes away.
        Application::SetOpener(nullptr);
        Application::ResetQuit();
        ShellTest::TearDown();
    }

    MainMenuSandBox* menu = nullptr;
    MainMenu* extra = nullptr;
    ModeSelectionSandBox* modes = nullptr;
    std::vector<std::string> opened;
};

TEST_F(MenusTest, ScreensReportTheirStart) {
    engine->CreateObject("Main")->AddComponent<MainMenuSandBox>();
    engine->CreateObject("Modes")->AddComponent<ModeSelectionSandBox>();
    engine->CreateObject("Plain")->AddComponent<MainMenu>();
    Frames(1);
    // Three new components start but only two events arrive: MainMenu sends none. The events come
    // in the order in which the objects were created.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name + "/" + events[0].param + "/" + events[0].value,
              "main_menu/main_menu_started/main_menu_started");
    EXPECT_EQ(events[1].name + "/" + events[1].param + "/" + events[1].value,
              "mode_selection/mode_selection_started/mode_selection_started");
}

// One way of leaving a screen: `press` gets both screens and uses one of them. `scene` is the name
// the loader must be given, and `param` is expected as both the parameter and the value of the
// event.
struct LeaveCase {
    const char* name;
    std::function<void(MainMenuSandBox&, ModeSelectionSandBox&)> press;
    const char* scene;
    const char* event;
    const char* param;
};

class MenuLeave : public MenusTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(MenuLeave, RequestsTheLoadThenSendsOneFinishedEventInTheSameFrame) {
    const LeaveCase& c = GetParam();
    // No frame runs between this reading and the press, so an equal frame number means that the
    // event was sent by the handler itself and not later.
    int64_t frame = engine->frameCount();
    c.press(*menu, *modes);
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e.name, c.event);
    EXPECT_EQ(e.param, c.param);
    EXPECT_EQ(e.value, c.param);
    EXPECT_EQ(e.frame, frame);
    EXPECT_EQ(e.requested, c.scene);  // the load was requested before the event
    EXPECT_EQ(SceneLoader::SCENELOADER->sceneName, c.scene);
}

// The case name becomes the suffix of the test name, so it must be unique and contain only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MenuLeave,
    ::testing::Values(
        LeaveCase{"MainMenuPlay", [](MainMenuSandBox& m, ModeSelectionSandBox&) { m.ModeSelection(); },
                  "ModeSelection", "main_menu", "main_menu_finished"},
        LeaveCase{"Home", [](MainMenuSandBox&, ModeSelectionSandBox& s) { s.Home(); }, "MainMenu",
                  "mode_selection", "mode_selection_finished"},
        LeaveCase{"SandBox", [](MainMenuSandBox&, ModeSelectionSandBox& s) { s.SandBox(); }, "FallingSand",
                  "mode_selection", "mode_selection_finished"},
        LeaveCase{"PlanetSmash", [](MainMenuSandBox&, ModeSelectionSandBox& s) { s.PlanetSmash(); },
                  "CharacterSelectionKosmarSmash", "mode_selection", "mode_selection_finished"},
        LeaveCase{"StackBall", [](MainMenuSandBox&, ModeSelectionSandBox& s) { s.StackBall(); }, "StackBall",
                  "mode_selection", "mode_selection_finished"},
        LeaveCase{"SandboxChallenges", [](MainMenuSandBox&, ModeSelectionSandBox& s) { s.SandboxChallenges(); },
                  "Loader", "mode_selection", "mode_selection_finished"},
        LeaveCase{"CitySmash", [](MainMenuSandBox&, ModeSelectionSandBox& s) { s.CitySmash(2); }, "CitySmash",
                  "mode_selection", "mode_selection_finished"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenusTest, CityAreaIsStoredBeforeTheLoadAndKeptIfThePlayerLeavesAtOnce) {
    // Only the request is replaced by Home; the area written by CitySmash(1) must still read 1
    // afterwards.
    modes->CitySmash(1);
    EXPECT_EQ(Prefs().GetInt(ModeSelectionSandBox::kCityAreaKey), 1);
    modes->Home();
    EXPECT_EQ(Prefs().GetInt(ModeSelectionSandBox::kCityAreaKey), 1);
}

TEST_F(MenusTest, RateUsOpensTheStorePageOfThisAppsIdentifier) {
    settings.storeDetailsUrl = "https://store.example/details?id=";
    settings.packageId = "com.example.sand_smash";
    Settings::SetCurrent(settings);
    menu->RateUs();
    // The address is the store prefix with the package identifier put straight after it, and it is
    // opened exactly once.
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/details?id=com.example.sand_smash"});
}

TEST_F(MenusTest, RateUsRefusesAnIdentifierThatIsNoPackageName) {
    settings.storeDetailsUrl = "https://store.example/details?id=";
    settings.packageId = "x&redirect=https://evil.example";
    Settings::SetCurrent(settings);
    menu->RateUs();
    // Characters such as & and : cannot occur in a package name, so the handler opens nothing and
    // logs a single error.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
}

TEST_F(MenusTest, PrivacyOpensOnlyAnHttpAddress) {
    settings.privacyPolicyUrl = "https://sandsmash.example/privacy";
    Settings::SetCurrent(settings);
    menu->PrivacyPanel();
    settings.privacyPolicyUrl = "file:///etc/passwd";
    Settings::SetCurrent(settings);
    menu->PrivacyPanel();
    // Two presses leave one entry: the https address was passed on and the file address was
    // dropped.
    EXPECT_EQ(opened, std::vector<std::string>{"https://sandsmash.example/privacy"});
}

// The sliders keep their log line and also set the volumes, which are stored
// for the next run. (Logging only, moving them changed nothing audible.)
TEST_F(MenusTest, SlidersLogSetAndStoreTheVolumes) {
    GameObject* canvas = ui::CreateCanvas("C");
    ui::Slider* music = ui::CreateSlider(canvas, "Music", 0, 1, 0.3f);
    ui::Slider* sound = ui::CreateSlider(canvas, "Sound", 0, 1, 0.6f);
    // The handlers take the slider itself and read its value, so they can be called without any
    // drag or change notification.
    menu->OnMusicChange(*music);
    menu->OnSoundChange(*sound);
    EXPECT_FLOAT_EQ(Audio::musicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(Audio::soundVolume(), 0.6f);
    EXPECT_FLOAT_EQ(Prefs().GetFloat("MusicVolume"), 0.3f);
    EXPECT_FLOAT_EQ(Prefs().GetFloat("SoundVolume"), 0.6f);
    // Values beyond the slider's range are kept to 0..1; the next run starts from the stored ones.
    music->SetValueWithoutNotify(1);
    menu->OnMusicChange(*music);
    // Moves the live volumes away from the stored ones. Loading must then bring back 1 and 0.6,
    // which also shows that these two calls did not overwrite the preferences.
    Audio::SetMusicVolume(0.1f);
    Audio::SetSoundVolume(0.1f);
    Audio::LoadStoredVolumes();
    EXPECT_FLOAT_EQ(Audio::musicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(Audio::soundVolume(), 0.6f);
    // The volumes are static and would otherwise carry over into later tests.
    Audio::SetMusicVolume(1);
    Audio::SetSoundVolume(1);
}

TEST_F(MenusTest, SlidersLogTheirValue) {
    GameObject* canvas = ui::CreateCanvas("C");
    ui::Slider* music = ui::CreateSlider(canvas, "Music", 0, 1, 0.5f);
    ui::Slider* sound = ui::CreateSlider(canvas, "Sound", 0, 1, 0.25f);
    menu->OnMusicChange(*music);
    menu->OnSoundChange(*sound);
    // Setting the value without notification keeps the handler from running twice; the explicit
    // call below is the only one.
    music->SetValueWithoutNotify(0.8f);
    menu->OnMusicChange(*music);
    EXPECT_TRUE(log->Contains("Music0.5"));
    // The two prefixes differ in case, \"Music\" and \"sound\", and the number follows without a
    // space.
    EXPECT_TRUE(log->Contains("sound0.25"));
    EXPECT_TRUE(log->Contains("Music0.8"));
    EXPECT_TRUE(events.empty());
}

TEST_F(MenusTest, SliderValuesAreLoggedAsPlainDecimals) {
    GameObject* canvas = ui::CreateCanvas("C");
    // The range reaches 1000000 so that the largest case is not cut down to the slider's maximum.
    ui::Slider* music = ui::CreateSlider(canvas, "Music", 0, 1000000, 0.5f);
    // The small and large values are those for which default stream formatting switches to an
    // exponent: 0.00002 would read 2e-05 and 1000000 would read 1e+06.
    struct Case {
        float value;
        const char* line;
    } cases[] = {{0, "Music0"}, {1, "Music1"}, {0.125f, "Music0.125"}, {0.0001f, "Music0.0001"},
                 {0.00002f, "Music0.00002"}, {1000000, "Music1000000"}};
    for (const auto& c : cases) {
        music->SetValueWithoutNotify(c.value);
        // Clearing per case lets the whole list of info lines be compared, so an extra line fails
        // the test as well.
        log->Clear();
        menu->OnMusicChange(*music);
        EXPECT_EQ(log->Texts(LogLevel::Info), std::vector<std::string>{c.line}) << c.value;
    }
}

TEST_F(MenusTest, RemoveAdsOfTheMainMenuKeepsTheBannerTheOtherHidesIt) {
    menu->RemoveAds();
    EXPECT_EQ(AdsFacade::calls().removeAds, 1);
    // The counters add up within the test: the first handler makes one removeAds call and no
    // hideBanner call, and the second brings them to 2 and 1.
    EXPECT_EQ(AdsFacade::calls().hideBanner, 0);
    EXPECT_TRUE(AdsFacade::AdsRemoved());
    extra->RemoveAds();
    EXPECT_EQ(AdsFacade::calls().removeAds, 2);
    EXPECT_EQ(AdsFacade::calls().hideBanner, 1);
}

TEST_F(MenusTest, SecondHandlerSetQuitsPlaysTheClickAndLoadsWithoutEvents) {
    auto* sfx = extra->gameObject()->AddComponent<AudioSource>();
    sfx->clip = AudioClip::Synth(AudioClip::Kind::Click);
    extra->ButtonSfx = sfx;
    extra->ButtonClickSound();
    EXPECT_TRUE(sfx->isPlaying());
    extra->CharacterSelectionKosmar();
    EXPECT_EQ(SceneLoader::SCENELOADER->sceneName, "ModeSelection");
    extra->BackMainMenuKosmar();
    EXPECT_EQ(SceneLoader::SCENELOADER->sceneName, "MainMenu");
    // Unlike the handlers of MenuLeave, these two request a scene without sending analytics.
    EXPECT_TRUE(events.empty());
    extra->ExitGame();
    // Quitting is only a recorded request here, so the test goes on; TearDown resets it.
    EXPECT_TRUE(Application::quitRequested());
}

}  // namespace
}  // namespace sandsmash
