#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "shell/RemoteConfigManager.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

// The smallest entry scene: a loader whose panel objects are its children.
void TestEntry(SceneBuild&) {
    GameObject* go = GameObject::Create("SceneLoader");
    GameObject* screen = ui::CreateUiObject(go, "LoadingScreen");
    GameObject* loading = ui::CreateUiObject(screen, "Loading");
    auto ctl = std::make_shared<AnimatorController>();
    // The loader drives the panel by state name, and the tests read the same names back through
    // Snapshot::state.
    ctl->AddState("Idle");
    ctl->AddState("LoadingIn");
    ctl->AddState("LoadingOut");
    loading->AddComponent<Animator>()->controller = ctl;
    GameObject* words = ui::CreateUiObject(screen, "TextAnimatorPlayer");
    words->SetActive(false);
    ui::Text* percent = ui::CreateText(screen, "Perecentage", "0%");
    // The panel starts hidden, so seeing it active in the first snapshot proves that the loader
    // switched it on.
    screen->SetActive(false);
    auto* loader = go->AddComponent<SceneLoader>();
    // These fields are filled in after AddComponent returns but before the component's first
    // frame, in which the opening load uses them.
    loader->LoadingScreen = screen->handle();
    loader->Loading = loading->handle();
    loader->Perecentage = percent;
    loader->textAnimatorPlayer = words->handle();
}

// What the panel showed after one frame. The three flags are each object's own active flag, so the
// label or the text can be off while the screen is still on.
struct Snapshot {
    double time;
    std::string scene;
    bool screen, text, label;
    std::string percent, state;
};

class SceneLoaderTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        engine->AddScene("Entry", TestEntry);
        for (const char* name : {"MainMenu", "ModeSelection", "StackBall"})
            engine->AddScene(name, [this, name](SceneBuild& b) {
                // Counts how often each scene is built; a scene that was never built reads as 0.
                ++built[name];
                // Stages make the load take a few frames, so progress is seen rising.
                for (int i = 0; i < 4; ++i) b.Stage([] {});
            });
        engine->LoadScene("Entry");
    }

    // Empty until the entry scene has been loaded, so run a frame before using it.
    SceneLoader* loader() { return SceneLoader::SCENELOADER.Get(); }

    Snapshot Take() {
        SceneLoader* l = loader();
        Snapshot s;
        s.time = engine->time();
        s.scene = engine->activeScene().name;
        s.screen = l->LoadingScreen->activeSelf();
        s.text = l->textAnimatorPlayer->activeSelf();
        s.label = l->Perecentage->gameObject()->activeSelf();
        s.percent = l->Perecentage->text;
        s.state = l->Loading->GetComponent<Animator>()->currentStateName();
        return s;
    }
    // Frames for `seconds`, one snapshot after each.
    std::vector<Snapshot> Record(float seconds) {
        std::vector<Snapshot> out;
        // Adding a half rounds to the nearest frame, so a product just below a whole number does
        // not lose one: 3.9 seconds give 234 frames.
        int n = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < n; ++i) {
            Frames(1);
            out.push_back(Take());
        }
        return out;
    }
    // Gives the earliest match, or null if there is none. The pointer refers into `v`, which must
    // outlive it.
    template <class F>
    static const Snapshot* First(const std::vector<Snapshot>& v, F f) {
        for (const auto& s : v)
            if (f(s)) return &s;
        return nullptr;
    }

    std::map<std::string, int> built;
    static constexpr double kFrame = 1.0 / 60;
};

TEST_F(SceneLoaderTest, FirstLoadRunsTheWholeTimelineWithRisingPercentages) {
    auto tl = Record(8);
    ASSERT_TRUE(tl[0].screen);
    EXPECT_EQ(tl[0].state, "LoadingIn");
    EXPECT_FALSE(tl[0].text);
    EXPECT_TRUE(tl[0].label);

    const Snapshot* text = First(tl, [](const Snapshot& s) { return s.text; });
    ASSERT_TRUE(text);
    // One and a half frames of slack, 25 ms, allow the change to show up one frame late.
    EXPECT_NEAR(text->time, tl[0].time + 1.0, kFrame * 1.5);

    // The scene under the panel runs for at least four seconds.
    const Snapshot* swapped = First(tl, [](const Snapshot& s) { return s.scene == "MainMenu"; });
    ASSERT_TRUE(swapped);
    // The tiny margin only absorbs rounding in the summed time; the lower limit itself is strict.
    EXPECT_GE(swapped->time, tl[0].time + 4.0 - 1e-6);

    // Collects the percentages shown before the swap, leaving out repeats of the last one, so a
    // sorted list means that the number only ever rose. atoi stops at the percent sign: \"45%\"
    // gives 45.
    std::vector<int> shown;
    for (const auto& s : tl)
        if (s.time < swapped->time) {
            int v = std::atoi(s.percent.c_str());
            if (shown.empty() || shown.back() != v) shown.push_back(v);
        }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Before the new scene is active the label must not claim that the load is complete.
    EXPECT_LT(shown.back(), 100);
    EXPECT_EQ(tl.back().percent.back(), '%');

    // 0.5 s of hold, then panel out for 1 s: hidden 1.5 s after the load was done.
    const Snapshot* out = First(tl, [](const Snapshot& s) { return s.state == "LoadingOut"; });
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->time, swapped->time + 0.5, kFrame * 1.5);
    EXPECT_FALSE(out->text);
    EXPECT_FALSE(out->label);
    EXPECT_TRUE(out->screen);
    // Searching only after the panel began to leave keeps an earlier hidden frame from matching.
    const Snapshot* hidden = First(tl, [&](const Snapshot& s) { return s.time > out->time && !s.screen; });
    ASSERT_TRUE(hidden);
    EXPECT_NEAR(hidden->time, swapped->time + 1.5, kFrame * 2.5);
    EXPECT_FALSE(tl.back().screen);
    EXPECT_EQ(built["MainMenu"], 1);
}

TEST_F(SceneLoaderTest, LaterLoadsKeepTheLabelHiddenButUpdated) {
    // Lets the opening sequence finish, so that everything recorded below belongs to the second
    // load.
    Record(7);
    // A marker text: if it is gone at the end, the loader wrote percentages although the label was
    // never visible.
    loader()->Perecentage->text = "stale";
    loader()->LoadNext(SceneName::ModeSelection);
    auto tl = Record(7);
    EXPECT_TRUE(First(tl, [](const Snapshot& s) { return s.text; }));
    EXPECT_TRUE(First(tl, [](const Snapshot& s) { return s.state == "LoadingIn"; }));
    EXPECT_TRUE(First(tl, [](const Snapshot& s) { return s.state == "LoadingOut"; }));
    EXPECT_FALSE(First(tl, [](const Snapshot& s) { return s.label; }));
    EXPECT_EQ(tl.back().scene, "ModeSelection");
    EXPECT_NE(tl.back().percent, "stale");
    EXPECT_FALSE(tl.back().screen);
}

// A run opened straight on a scene (the program's --scene) had no start-up
// load, so no load of it shows the percentage.
class SceneLoaderDirectStart : public SceneLoaderTest {
protected:
    void SetUp() override {
        SceneLoader::openMainMenuAtStart = false;
        SceneLoaderTest::SetUp();
    }
    void TearDown() override {
        SceneLoaderTest::TearDown();
        SceneLoader::openMainMenuAtStart = true;
    }
};

TEST_F(SceneLoaderDirectStart, ItsFirstLoadShowsNoPercentage) {
    Record(0.5f);
    loader()->LoadNext(SceneName::StackBall);
    auto tl = Record(7);
    EXPECT_TRUE(First(tl, [](const Snapshot& s) { return s.state == "LoadingIn" && s.screen; }));
    EXPECT_FALSE(First(tl, [](const Snapshot& s) { return s.label; }));
    EXPECT_EQ(tl.back().scene, "StackBall");
}

TEST_F(SceneLoaderTest, LoadNextResetsTheTimeScaleAtOnce) {
    Record(7);
    Time::SetTimeScale(0);
    loader()->LoadNext(SceneName::StackBall);
    // Checked before any frame runs, so the reset happens inside LoadNext and not in the sequence
    // it starts.
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Record(6);
    EXPECT_EQ(engine->activeScene().name, "StackBall");
}

TEST_F(SceneLoaderTest, ASecondRequestDuringASequenceWinsForBothLoads) {
    Record(7);
    loader()->LoadNext(SceneName::ModeSelection);
    // Half a second is well before the first sequence gets to its load, so the second request
    // arrives while the first is still waiting.
    Record(0.5f);
    loader()->LoadNext(SceneName::StackBall);
    EXPECT_EQ(loader()->sceneName, "StackBall");
    auto tl = Record(7);
    EXPECT_EQ(built["ModeSelection"], 0);
    // Both sequences run to their end but share one sceneName, read only when the load begins. The
    // second call has overwritten it by then, so StackBall is built twice and ModeSelection never.
    EXPECT_EQ(built["StackBall"], 2);
    EXPECT_EQ(tl.back().scene, "StackBall");
    EXPECT_FALSE(tl.back().screen);
}

TEST_F(SceneLoaderTest, LoaderSurvivesItsSceneAndASecondOneDoesNotReplaceIt) {
    Frames(1);
    SceneLoader* first = loader();
    EXPECT_EQ(first->gameObject()->scene(), &engine->persistentScene());
    EXPECT_EQ(AdsFacade::calls().initialize, 1);
    auto* second = engine->CreateObject("Another")->AddComponent<SceneLoader>();
    EXPECT_EQ(loader(), first);
    // The second loader initializes the ads during AddComponent, before any frame, although it
    // does not become the shared loader.
    EXPECT_EQ(AdsFacade::calls().initialize, 2);
    Frames(1);
    // A handle to a destroyed component tests false, so this shows that the second one is still
    // alive.
    EXPECT_TRUE(Handle<SceneLoader>(second));  // not destroyed either
}

TEST_F(SceneLoaderTest, UnknownSceneNameStillTakesThePanelAway) {
    Record(7);
    loader()->LoadNext(SceneName::Loader);  // not in this test's build list
    auto tl = Record(6);
    EXPECT_FALSE(tl.back().screen);
    // A failed load leaves the current scene active, and the sequence still runs on to hide the
    // panel.
    EXPECT_EQ(tl.back().scene, "MainMenu");
}

// `switchAtFourSeconds` is the ads switch from the start until just past the four second mark;
// `banners` is how many banner calls must follow.
struct BannerCase {
    const char* name;
    bool switchAtFourSeconds;
    int banners;
};

class SceneLoaderBanner : public SceneLoaderTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(SceneLoaderBanner, TopBannerFourSecondsAfterStartOnlyWhenTheSwitchIsOn) {
    RemoteConfigManager::IsAdsEnable = GetParam().switchAtFourSeconds;
    // 3.9 and then 0.2 seconds bracket the four second mark: no banner may come before it, and the
    // decision has been taken when the second recording ends.
    Record(3.9f);
    EXPECT_EQ(AdsFacade::calls().showBanner, 0);
    Record(0.2f);
    // In the Off case this shows that the switch is read once: turning it on at 4.1 seconds
    // changes nothing in the next 3.
    RemoteConfigManager::IsAdsEnable = true;  // a later change brings no banner
    Record(3);
    EXPECT_EQ(AdsFacade::calls().showBanner, GetParam().banners);
    // The position and type of the last banner mean something only if one was shown.
    if (GetParam().banners) {
        EXPECT_EQ(AdsFacade::calls().lastBannerPosition, BannerPosition::TOP);
        EXPECT_EQ(AdsFacade::calls().lastBannerType, BannerType::Adaptive);
    }
}

INSTANTIATE_TEST_SUITE_P(Switch, SceneLoaderBanner,
                         ::testing::Values(BannerCase{"On", true, 1}, BannerCase{"Off", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sandsmash
