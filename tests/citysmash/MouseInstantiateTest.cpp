// The city-smash controller on a small hand-made scene: projectile stepping and
// its unlock, throwing from the camera, the UI rule for touches, the stored
// area and the scene changes with their events.
#include <functional>

#include "citysmash/MouseInstantiate.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/input/Input.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "shell/RewardedAdController.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

// Builds the little world the controller works on: a camera, three hidden areas, five hidden
// projectiles, the ad panel and a canvas with one button. The controller stays disabled until
// Begin, so a test can first write the stored values its set-up reads.
class MouseInstantiateTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ui::InstallInputAndUi(*engine);
        GameObject* camGo = engine->CreateObject("Main Camera");
        camGo->tag = "MainCamera";
        camGo->transform.localPosition = {0, 10, -30};
        cam = camGo->AddComponent<Camera>();
        cam->orthographic = false;

        GameObject* go = engine->CreateObject("MouseInstantiate");
        game = go->AddComponent<MouseInstantiate>();
        game->SetEnabled(false);  // set up by each test once fields are in place
        game->speed = 20;
        for (int i = 0; i < 3; ++i) {
            GameObject* area = engine->CreateObject("Area" + std::to_string(i));
            area->SetActive(false);
            game->Area.push_back(area->handle());
        }
        for (int i = 0; i < 5; ++i) {
            GameObject* p = engine->CreateObject("Projectile" + std::to_string(i));
            auto* rb = p->AddComponent<Rigidbody>();
            // Without gravity a thrown projectile keeps its straight course and its velocity,
            // which the throw test compares with the camera's ray.
            rb->SetUseGravity(false);
            p->AddComponent<SphereCollider>();
            p->SetActive(false);
            game->Projectiles.push_back(p->handle());
        }
        game->activeProjectile = game->Projectiles[0];
        panel = engine->CreateObject("WatchAdToSelect");
        panel->SetActive(false);
        game->WatchAdToSelect = panel->handle();

        // A button over the bottom-left quarter of the screen.
        GameObject* canvas = ui::CreateCanvas("Canvas");
        ui::Image* button = ui::CreateImage(canvas, "Button", Rgba::White());
        button->rect().Place({0, 0}, {0, 0}, {1080, 960});
    }
    void TearDown() override {
        Input::Reset();
        ShellTest::TearDown();
    }
    // Enabling the component and running one frame lets it set itself up. A stored CityArea must
    // be written before this call to be shown.
    void Begin() {
        game->SetEnabled(true);
        Frames(1);
    }
    GameObject* Active() const { return game->activeProjectile.Get(); }
    std::string ActiveName() const { return Active() ? Active()->name : ""; }
    static std::string Text(const testing::SentEvent& e) { return e.name + "/" + e.param + "/" + e.value; }

    Camera* cam = nullptr;
    MouseInstantiate* game = nullptr;
    GameObject* panel = nullptr;
    // The first point lies under the button and the second outside it, so a touch is either over
    // the UI or over the city.
    const Vec2 kOnButton{100, 100}, kOnCity{400, 700};
};

TEST_F(MouseInstantiateTest, SetUpShowsTheStoredAreaAndTheProjectileAndReportsTheStart) {
    Prefs().SetInt("CityArea", 2);
    Begin();
    EXPECT_FALSE(game->Area[0]->activeSelf());
    EXPECT_FALSE(game->Area[1]->activeSelf());
    EXPECT_TRUE(game->Area[2]->activeSelf());
    EXPECT_EQ(game->activeArea(), 2);
    EXPECT_TRUE(Active()->activeSelf());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Text(events[0]), "city_smash_gameplay/city_smash_gameplay_started/city_smash_gameplay_started");
}

TEST_F(MouseInstantiateTest, AStoredAreaOutsideTheAreasShowsTheFirstWithOneWarning) {
    // With 3 areas the valid numbers are 0 to 2: 3 is the first one too high, -1 the first too
    // low.
    for (int stored : {3, -1, 1000}) {
        for (auto& a : game->Area) a->SetActive(false);
        log->Clear();
        Prefs().SetInt("CityArea", stored);
        // Start is called directly, with the component still disabled, so one object can go
        // through its set-up for each stored value; hiding the areas and clearing the log keeps
        // the rounds apart.
        game->Start();
        EXPECT_TRUE(game->Area[0]->activeSelf()) << stored;
        EXPECT_EQ(game->activeArea(), 0);
        EXPECT_EQ(log->Count("MouseInstantiate: stored CityArea " + std::to_string(stored) +
                             " is not one of the 3 areas; showing area 0"),
                  1);
        EXPECT_EQ(Prefs().GetInt("CityArea"), stored);  // the store is left as it was
    }
}

TEST_F(MouseInstantiateTest, SteppingSelectsEntriesOneToFourThenOpensThePanel) {
    Begin();
    struct Case {
        int counterBefore;
        const char* selected;  // empty: the panel opens, the projectile stays
        int counterAfter;
    };
    // Below 4 the counter goes up by one and the new value picks the projectile: 3 becomes 4 and
    // selects Projectile4. From 4 on the counter stays and the panel opens instead.
    const Case cases[] = {{0, "Projectile1", 1}, {1, "Projectile2", 2}, {2, "Projectile3", 3},
                          {3, "Projectile4", 4}, {4, "", 4},            {5, "", 5}};
    for (const Case& c : cases) {
        Prefs().SetInt("PlanetCounter", c.counterBefore);
        game->activeProjectile = game->Projectiles[0];
        for (auto& p : game->Projectiles) p->SetActive(p == game->Projectiles[0]);
        panel->SetActive(false);
        game->SelectProjectile(7);  // the number is not used
        EXPECT_EQ(Prefs().GetInt("PlanetCounter"), c.counterAfter) << c.counterBefore;
        if (*c.selected) {
            EXPECT_EQ(ActiveName(), c.selected);
            EXPECT_TRUE(Active()->activeSelf());
            EXPECT_FALSE(game->Projectiles[0]->activeSelf());
            EXPECT_FALSE(panel->activeSelf());
        } else {
            EXPECT_EQ(ActiveName(), "Projectile0");
            EXPECT_TRUE(Active()->activeSelf());  // still usable for throwing
            EXPECT_TRUE(panel->activeSelf());
        }
    }
}

TEST_F(MouseInstantiateTest, AWatchedVideoResetsTheCounterAndClosesThePanel) {
    auto* ads = engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
    Begin();
    Seconds(5.0f);  // both rewarded units have loaded
    Prefs().SetInt("PlanetCounter", 4);
    game->SelectProjectile(0);
    ASSERT_TRUE(panel->activeSelf());
    int earlier = 0;
    ads->OnRewardedGiven.AddListener([&] { ++earlier; });
    game->WatchAdToSelectNext();
    // Still one listener: the controller replaces those already on the event instead of adding to
    // them, and earlier staying 0 below confirms that the old one is gone.
    EXPECT_EQ(ads->OnRewardedGiven.ListenerCount(), 1u);
    // Two seconds are too short for the reward, so closing now must leave panel and counter alone.
    Seconds(2.0f);
    ASSERT_TRUE(net().CloseShowing());  // closed before the reward: nothing changes
    Seconds(1.0f);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(Prefs().GetInt("PlanetCounter"), 4);

    game->WatchAdToSelectNext();
    // Left alone this time, the ad reaches its reward, which sets the counter to 0; the next step
    // then starts over at Projectile1.
    Seconds(5.5f);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(Prefs().GetInt("PlanetCounter"), 0);
    EXPECT_EQ(earlier, 0);
    game->SelectProjectile(0);
    EXPECT_EQ(ActiveName(), "Projectile1");
}

TEST_F(MouseInstantiateTest, ATouchThrowsUnlessBothTheFingerAndThePointerAreOverTheUi) {
    Begin();
    struct Case {
        const char* what;
        // Fingers in the order they go down (the first is the "first touch").
        std::vector<std::pair<int, Vec2>> fingers;
        bool throws;
    };
    // A throw is held back only when both checked positions are over the UI. A lone finger is
    // first touch and pointer at once, so one position decides it.
    const Case cases[] = {
        {"one finger on the city", {{0, kOnCity}}, true},
        {"one finger on a button", {{0, kOnButton}}, false},
        {"first finger on a button, the pointer's finger on the city", {{3, kOnButton}, {1, kOnCity}}, true},
        {"first finger on the city, the pointer's finger on a button", {{3, kOnCity}, {1, kOnButton}}, true},
        {"both fingers on buttons", {{3, kOnButton}, {1, kOnButton + Vec2{50, 0}}}, false},
    };
    for (const Case& c : cases) {
        Rigidbody* rb = Active()->GetComponent<Rigidbody>();
        // Parked at y -100 and at rest, the projectile shows a throw by its height: a throw starts
        // at the camera, at y 10, well above the limit of -50.
        Active()->transform.SetPosition({0, -100, 0});
        rb->SetVelocity({});
        Frames(2);
        for (const auto& [finger, at] : c.fingers) {
            Input::FeedPointerDown(finger, at);
            Frames(1);
        }
        const bool thrown = Active()->transform.position().y > -50;
        EXPECT_EQ(thrown, c.throws) << c.what;
        for (const auto& [finger, at] : c.fingers) Input::FeedPointerUp(finger);
        Frames(2);
    }
}

TEST_F(MouseInstantiateTest, AThrowStartsAtTheCameraAlongTheRayAndAHeldFingerKeepsRestartingIt) {
    Begin();
    GameObject* p = Active();
    Rigidbody* rb = p->GetComponent<Rigidbody>();
    // The projectile is turned 40 degrees so that a throw along its own facing, not along the
    // camera's ray, would fail the velocity check.
    p->transform.SetRotation(Quat::AngleAxis(40, Vec3::Up()));
    Input::FeedPointerDown(0, kOnCity);
    Frames(1);
    const Ray ray = cam->ScreenPointToRay(kOnCity);
    // One physics step of 0.02 s at speed 20 covers 0.4, the most it may have moved since the
    // throw.
    EXPECT_LT(Vec3::Distance(p->transform.position(), ray.origin), 20 * 0.02f + 1e-3f);
    EXPECT_LT(Vec3::Distance(rb->velocity(), ray.direction * 20), 1e-3f);
    // Held: every frame it starts over from the camera, so it never gets far.
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        // Allows a frame plus a physics step: 20 * (0.0167 + 0.02) is about 0.73.
        EXPECT_LT(Vec3::Distance(p->transform.position(), ray.origin), 20 * (1 / 60.0f + 0.02f) + 1e-3f);
    }
    Input::FeedPointerUp(0);
    Seconds(1.0f);
    EXPECT_GT(Vec3::Distance(p->transform.position(), ray.origin), 15.0f);  // released, it flies
    // A projectile without a body is never moved.
    Destroy(rb);
    // The removal of the body gets a frame to take effect before the resting position is noted.
    Frames(1);
    const Vec3 at = p->transform.position();
    Input::FeedPointerDown(0, kOnCity);
    Frames(2);
    EXPECT_EQ(p->transform.position(), at);
}

TEST_F(MouseInstantiateTest, SceneChangesRequestTheLoadThenReportTheEnd) {
    engine->CreateObject("SceneLoader")->AddComponent<SceneLoader>();
    Prefs().SetInt("CityArea", 1);
    Begin();
    struct Case {
        std::function<void(MouseInstantiate&)> press;
        const char* scene;
        int areaAfter;
    };
    // The rows build on each other: reset keeps area 1, CitySmash(2) stores 2, and Home leaves
    // that 2 in place.
    const Case cases[] = {{[](MouseInstantiate& m) { m.ResetGame(); }, "CitySmash", 1},
                          {[](MouseInstantiate& m) { m.CitySmash(2); }, "CitySmash", 2},
                          {[](MouseInstantiate& m) { m.Home(); }, "MainMenu", 2}};
    for (const Case& c : cases) {
        events.clear();
        const int64_t frame = engine->frameCount();
        c.press(*game);
        ASSERT_EQ(events.size(), 1u) << c.scene;
        EXPECT_EQ(Text(events[0]), "city_smash_gameplay/city_smash_gameplay_finished/city_smash_gameplay_finished");
        // The event carries the scene requested by the time it was sent, so a match shows that the
        // load was asked for first. The frame check below shows that the event goes out during the
        // press, not later.
        EXPECT_EQ(events[0].requested, c.scene);
        EXPECT_EQ(events[0].frame, frame);
        EXPECT_EQ(Prefs().GetInt("CityArea"), c.areaAfter);
    }
}

}  // namespace
}  // namespace sandsmash
