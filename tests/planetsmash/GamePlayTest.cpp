// The game screen's frame: weapon tabs, lock overlays and rewarded unlocks,
// leaving and restarting, and turning the planet by a drag.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "planetsmash/GamePlay.h"
#include "planetsmash/Weapons.h"
#include "shell/RewardedAdController.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

// Builds a game screen by hand instead of loading one. Build() is separate from SetUp() because
// the planet drag test needs the input and screen size but none of the weapon UI.
class GamePlayTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Input::Reset();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine, [] {});
        // A static switch, so it outlives the test. It is turned off before the loader is created,
        // and TearDown() turns it back on for whatever runs next.
        SceneLoader::openMainMenuAtStart = false;
        ads = engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
        loader = engine->CreateObject("Loader")->AddComponent<SceneLoader>();
    }
    void TearDown() override {
        SceneLoader::openMainMenuAtStart = true;
        // Input and the event system hold static state as well; a pointer left down by one test
        // would otherwise leak into the next.
        Input::Reset();
        ui::EventSystem::current().Reset();
        ShellTest::TearDown();
    }

    void Build() {
        // The scope stays open for the whole method, so the references between manager, tabs, fire
        // and beam are filled in before it closes.
        Engine::DeferScope defer(*engine);
        canvas = ui::CreateCanvas("Canvas");
        manager = engine->CreateObject("Manager")->AddComponent<GamePlayManagers>();
        for (int i = 0; i < kAttackCount; ++i) {
            GameObject* panel = ui::CreateUiObject(canvas, "Attack" + std::to_string(i + 1));
            // Panel 0 alone starts open, which gives OpenPanel() a valid single answer from the
            // start.
            panel->SetActive(i == 0);
            manager->Attacks.push_back(panel);
            ui::Image* tab = ui::CreateImage(canvas, "Attack" + std::to_string(i + 1) + "Button", Rgba::White());
            // Tabs are 100 wide at a pitch of 110, centred on index 4: index 0 sits at -440 and
            // index 8 at 440. The gap of 10 keeps a tap from reaching a neighbour.
            tab->rect().Place({0.5f, 0}, {(i - 4) * 110.0f, 60}, {100, 100});
            tab->gameObject()->AddComponent<ui::Button>();
            // This number is what ties the tab to a panel: tab i must match entry i of
            // manager->Attacks.
            tab->gameObject()->AddComponent<ProjectsEnableDisable>()->AttackNumber = static_cast<Attack>(i);
            tabs.push_back(tab->gameObject());
        }
        offer = engine->CreateObject("Offer");
        offer->SetActive(false);
        notice = engine->CreateObject("Notice");
        manager->RewardedVideoShowPanel = offer;
        manager->InternectConnectPanel = notice;
        fire = engine->CreateObject("Fire")->AddComponent<MagicFireProjectileKosmar>();
        ui::Image* frame = ui::CreateImage(canvas, "SelectedImage", Rgba::White());
        // The selection frame is only a picture. If it caught raycasts it could swallow taps meant
        // for what lies beneath it.
        frame->raycastTarget = false;
        selected = frame->gameObject();
        fire->SelectedImage = selected;
        GameObject* beamGo = engine->CreateObject("Beam");
        beam = beamGo->AddComponent<MagicBeamScriptKosmar>();
        line = engine->CreateObject("Line");
        line->AddComponent<LineRenderer>();
        // Line, start and end all begin inactive, so a test that finds the line active knows the
        // beam was switched on.
        line->SetActive(false);
        beam->beamLines.push_back(line);
        beam->beamStarts.push_back(engine->CreateObject("Start"));
        beam->beamEnds.push_back(engine->CreateObject("End"));
        beam->beamStarts[0].Get()->SetActive(false);
        beam->beamEnds[0].Get()->SetActive(false);
    }

    // A weapon button whose picture is named `key`, with a lock overlay over it, in panel 1.
    GameObject* LockedWeapon(const std::string& key) {
        Engine::DeferScope defer(*engine);
        // Panel 1 starts closed, so an overlay made here is not shown until tabs[1] is tapped.
        GameObject* panel = manager->Attacks[1].Get();
        ui::Image* button = ui::CreateImage(panel, key + "Button", Rgba::White());
        auto picture = Shapes::Circle(16);
        // The preference key comes from the picture's name. The button and the overlay carry
        // suffixes, so using an object's name by mistake would give a different key.
        picture->name = key;
        button->sprite = Shapes::SpriteOf(picture);
        // The offset grows with the number of locks so far: the first is at -300 and the second at
        // 0. At 200 wide they do not overlap.
        button->rect().Place({0.5f, 0.5f}, {float(locks.size()) * 300 - 300, 0}, {200, 200});
        ui::Image* overlay = ui::CreateImage(button->gameObject(), key + "Lock", Rgba::Black());
        // The overlay covers the whole weapon button, so a tap on the weapon lands on the lock.
        overlay->rect().Stretch();
        overlay->gameObject()->AddComponent<ui::Button>();
        overlay->gameObject()->AddComponent<RewardedAdUnlockProjectile>();
        locks.push_back(overlay->gameObject());
        return overlay->gameObject();
    }

    // Presses the middle of the object. Down and up fall in different frames, so each is seen as
    // its own event, and the second frame after the release lets its effects settle. The object
    // needs a RectTransform and nothing tappable above it.
    void Tap(GameObject* go) {
        Input::FeedPointerDown(0, go->GetComponent<ui::RectTransform>()->ScreenCenter());
        Frames(1);
        Input::FeedPointerUp(0);
        Frames(2);
    }

    // Returns the index of the open panel only if exactly one is open. None or several give -2,
    // which can match no tab, so one comparison also checks that the others were closed.
    int OpenPanel() const {
        int open = -1, count = 0;
        for (int i = 0; i < kAttackCount; ++i)
            if (manager->Attacks[size_t(i)].Get()->activeSelf()) open = i, ++count;
        return count == 1 ? open : -2;
    }

    RewardedAdController* ads = nullptr;
    SceneLoader* loader = nullptr;
    GameObject* canvas = nullptr;
    GamePlayManagers* manager = nullptr;
    MagicFireProjectileKosmar* fire = nullptr;
    MagicBeamScriptKosmar* beam = nullptr;
    GameObject *offer = nullptr, *notice = nullptr, *selected = nullptr, *line = nullptr;
    std::vector<GameObject*> tabs, locks;
};

TEST_F(GamePlayTest, EachTabOpensItsPanelAndAllButTheBeamTabClearTheWeapon) {
    Build();
    Frames(1);
    for (int tab = 0; tab < kAttackCount; ++tab) {
        // A running beam with laser mode on before each tab press.
        beam->OnButtonDown(0);
        beam->OnMouseDownClick();
        ASSERT_TRUE(line->activeSelf());
        Tap(tabs[size_t(tab)]);
        EXPECT_EQ(OpenPanel(), tab);
        EXPECT_FALSE(selected->activeSelf()) << tab;
        // Only the beam's own tab may leave laser mode and the running beam alone; every other tab
        // has to end both.
        const bool beamTab = tab == static_cast<int>(Attack::Attack6);
        EXPECT_EQ(fire->IsLaserSelected, beamTab) << tab;
        EXPECT_EQ(line->activeSelf(), beamTab) << tab;
        // After the beam tab the beam is still running, so it is released here to give the next
        // round the same start.
        beam->OnButtonUp();
    }
    // A tab without a button registers nothing and stays quiet.
    GameObject* bare = engine->CreateObject("Bare");
    bare->AddComponent<ProjectsEnableDisable>()->AttackNumber = Attack::Attack3;
    Frames(2);
    // The last tab of the loop, index 8, is still the open one, so the component without a button
    // changed no panel.
    EXPECT_EQ(OpenPanel(), 8);
}

TEST_F(GamePlayTest, ALockedWeaponUnlocksForGoodAfterAWatchedVideo) {
    Build();
    GameObject* meteor = LockedWeapon("Meteor");
    // Stored before the panel is first opened, because that is when the overlay is seen to hide
    // itself.
    Prefs().SetInt("Comet", 5);  // any non-zero value counts as unlocked
    GameObject* comet = LockedWeapon("Comet");
    Seconds(5.0f);  // the rewarded units load
    Tap(tabs[1]);
    EXPECT_TRUE(meteor->activeSelf());
    EXPECT_FALSE(comet->activeSelf()) << "its key is set";
    EXPECT_EQ(meteor->GetComponent<RewardedAdUnlockProjectile>()->name, "Meteor");

    Tap(meteor);
    // Tapping the lock only makes the offer. The manager remembers the key and the overlay until
    // the video has been watched.
    EXPECT_TRUE(offer->activeSelf());
    EXPECT_EQ(manager->PlayerPrefProjectile, "Meteor");
    EXPECT_EQ(manager->RewardedProjectile.Get(), meteor);
    manager->ShowRewardedAd();
    // The reward is handled by a listener added for this request; one listener means one stored
    // unlock.
    EXPECT_EQ(ads->OnRewardedGiven.ListenerCount(), 1u);
    // Long enough for the video to finish, so closing it afterwards still earns the reward. The
    // early-close test waits just 2 s.
    Seconds(5.5f);
    ASSERT_TRUE(net().CloseShowing());  // the player closes the finished video
    Frames(2);
    EXPECT_EQ(Prefs().GetInt("Meteor"), 2);
    EXPECT_FALSE(meteor->activeSelf());
    EXPECT_FALSE(offer->activeSelf());
    EXPECT_FALSE(notice->activeSelf());

    // The next visit finds it unlocked at once.
    Tap(tabs[0]);
    // Made active again while panel 1 is closed, so it is not on screen yet. Reopening the panel
    // must hide it from the stored key alone, with no video involved.
    meteor->SetActive(true);
    Tap(tabs[1]);
    EXPECT_FALSE(meteor->activeSelf());
}

TEST_F(GamePlayTest, AVideoClosedEarlyKeepsTheLockAndTheOffer) {
    Build();
    GameObject* meteor = LockedWeapon("Meteor");
    Seconds(5.0f);
    Tap(tabs[1]);
    Tap(meteor);
    manager->ShowRewardedAd();
    Seconds(2.0f);
    ASSERT_TRUE(net().CloseShowing());
    // Extra time after the early close, so that a reward arriving late would be caught by the
    // checks below.
    Seconds(4.0f);
    // A key that was never written reads as 0, the locked state.
    EXPECT_EQ(Prefs().GetInt("Meteor"), 0);
    EXPECT_TRUE(meteor->activeSelf());
    EXPECT_TRUE(offer->activeSelf());
}

TEST_F(GamePlayTest, TwoUnlocksInARowEachStoreTheirOwnKey) {
    Build();
    GameObject* a = LockedWeapon("Alpha");
    GameObject* b = LockedWeapon("Beta");
    Seconds(5.0f);
    Tap(tabs[1]);
    Tap(a);
    manager->ShowRewardedAd();
    Seconds(5.5f);
    ASSERT_TRUE(net().CloseShowing());
    // Without this wait the second request could find no video ready.
    Seconds(4.0f);  // the controller reloads a video
    Tap(b);
    EXPECT_EQ(manager->PlayerPrefProjectile, "Beta");
    manager->ShowRewardedAd();
    EXPECT_EQ(ads->OnRewardedGiven.ListenerCount(), 1u) << "the second request replaced the first listener";
    // This video is not closed by the test. Beta has to be stored once the time has passed, and
    // under its own key although the manager's fields were reused.
    Seconds(5.5f);
    EXPECT_EQ(Prefs().GetInt("Alpha"), 2);
    EXPECT_EQ(Prefs().GetInt("Beta"), 2);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

TEST_F(GamePlayTest, LeavingAndRestartingLoadTheirScenesThenReport) {
    Build();
    Frames(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().param, "kosmarsmash_gameplay_started");
    struct Case {
        std::function<void(GamePlayManagers&)> op;
        std::string scene;
    };
    const std::vector<Case> cases = {{[](GamePlayManagers& m) { m.HomeKosmar(); }, "MainMenu"},
                                     {[](GamePlayManagers& m) { m.RestartKosmar(); }, "GamePlayKosmarSmash"},
                                     {[](GamePlayManagers& m) { m.ResetPlannetKosmar(); }, "GamePlayKosmarSmash"}};
    for (const Case& c : cases) {
        // Emptied for each case, so the size check proves that one action sends exactly one event.
        events.clear();
        c.op(*manager);
        EXPECT_EQ(loader->sceneName, c.scene);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "kosmarsmash_gameplay");
        EXPECT_EQ(events[0].param, "kosmarsmash_gameplay_finished");
        // The event carries the scene that had been requested when it was sent, so the load must
        // be asked for before the report.
        EXPECT_EQ(events[0].requested, c.scene);
    }
    fire->GoToCharSelection();
    EXPECT_EQ(loader->sceneName, "CharacterSelectionKosmarSmash");
}

TEST_F(GamePlayTest, DraggingOnThePlanetTurnsItAboutTheViewAxes) {
    GameObject* camGo = engine->CreateObject("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = {0, 0, -10};
    camGo->AddComponent<Camera>()->orthographic = false;
    GameObject* planet = engine->CreateObject("Planet");
    // The collider is what the pointer can pick: a press counts as on the planet when the camera's
    // ray through it meets this sphere.
    planet->AddComponent<SphereCollider>()->radius = 3;
    auto* turn = planet->AddComponent<RotateWithFingerKosmar>();
    turn->rotSpeed = 1;
    engine->CreateObject("Input")->AddComponent<PointerPressInput>();
    Frames(2);
    // The middle of the 540 by 960 screen, straight in front of the camera and so on the planet.
    Input::FeedPointerDown(0, {270, 480});
    Frames(1);
    Input::FeedPointerMove(0, {370, 480});  // 100 pixels right: "Mouse X" reads 10
    Frames(1);
    Input::FeedPointerUp(0);
    Frames(2);
    // A point in front of the planet moves with the drag, to the right.
    const Vec3 front = planet->transform.rotation() * Vec3{0, 0, -3};
    EXPECT_GT(front.x, 0.3f);
    EXPECT_NEAR(front.y, 0, 1e-3f);
    // Measured from -z, the side facing the camera. With rotSpeed 1 a reading of 10 turns 10
    // degrees, which moves the point to x = 3 * sin(10°), about 0.52.
    const float degrees = std::atan2(front.x, -front.z) * 180 / 3.14159265f;
    EXPECT_NEAR(degrees, 10, 0.5f);

    // A drag that starts off the planet turns nothing.
    const Quat before = planet->transform.rotation();
    // The corner of the screen lies off the sphere. The drag is again 100 pixels, so only its
    // starting point differs from the one that turned the planet.
    Input::FeedPointerDown(0, {10, 10});
    Frames(1);
    Input::FeedPointerMove(0, {110, 10});
    Frames(1);
    Input::FeedPointerUp(0);
    Frames(2);
    // Exact equality: the rotation must not have been touched at all.
    EXPECT_EQ(planet->transform.rotation(), before);
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {

// Covers components that need input or physics but no shell services, so it builds on the plain
// engine fixture.
class MotionTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine, [] {});
    }
    void TearDown() override {
        Input::Reset();
        EngineTest::TearDown();
    }
};

TEST_F(MotionTest, RotateWithTouchSpinsWithOneMovingFingerOnly) {
    GameObject* go = engine->CreateObject("Spinner");
    go->AddComponent<RotateWithTouch>()->speed = 2;
    Frames(1);
    // The lambda plays the whole gesture and then reads the heading of the forward axis, where 0
    // is +z and positive is toward +x. The object starts unrotated, so this is the turn itself.
    const float yaw = [&] {
        Input::FeedPointerDown(0, {100, 100});
        Frames(1);
        Input::FeedPointerMove(0, {115, 100});  // 15 pixels: 30 degrees
        Frames(1);
        Input::FeedPointerUp(0);
        Frames(1);
        const Vec3 f = go->transform.rotation() * Vec3::Forward();
        return std::atan2(f.x, f.z) * 180 / 3.14159265f;
    }();
    EXPECT_NEAR(yaw, 30, 0.5f);
    // Two fingers: no turn.
    const Quat before = go->transform.rotation();
    Input::FeedPointerDown(0, {100, 100});
    // Both fingers go down before the next frame, so no frame sees one finger alone. The 40 pixel
    // move that follows would otherwise turn the object by 80 degrees.
    Input::FeedPointerDown(1, {300, 100});
    Frames(1);
    Input::FeedPointerMove(0, {140, 100});
    Frames(1);
    EXPECT_EQ(go->transform.rotation(), before);
}

TEST_F(MotionTest, LookTowardKeepsFacingItsTarget) {
    GameObject* target = engine->CreateObject("Target");
    GameObject* go = engine->CreateObject("Looker");
    go->AddComponent<LookToward>()->Target = target;
    // The looker stays at the origin, so the expected forward is simply the target's direction.
    // The places include one almost straight up and one behind, each to be faced within a single
    // frame.
    for (Vec3 at : {Vec3{3, 0, 0}, Vec3{0, 4, 1}, Vec3{-2, -1, -5}}) {
        target->transform.localPosition = at;
        Frames(1);
        const Vec3 f = go->transform.rotation() * Vec3::Forward();
        EXPECT_NEAR(Vec3::Distance(f, at.Normalized()), 0, 1e-3f);
    }
}

TEST_F(MotionTest, OnCollistionHitShowsItsEffectsAndHidesTheImpactTwoSecondsLater) {
    GameObject* ground = engine->CreateObject("Ground");
    ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
    GameObject* impact = engine->CreateObject("Impact");
    impact->SetActive(false);
    GameObject* trail = engine->CreateObject("Trail");
    trail->SetActive(false);
    GameObject* rock;
    {
        // The component is given its effects and normal inside the scope, so they are in place
        // before the rock starts to run.
        Engine::DeferScope defer(*engine);
        rock = engine->CreateObject("Rock");
        rock->transform.localPosition = {0, 3, 0};
        rock->AddComponent<Rigidbody>();
        rock->AddComponent<SphereCollider>()->radius = 0.5f;
        auto* hit = rock->AddComponent<OnCollistionHit>();
        hit->impactParticle = impact;
        hit->projectileParticle = trail;
        hit->impactNormal = {1, 0, 0};
    }
    Frames(1);
    // The trail was switched off above, so it is the component that turned it on.
    EXPECT_TRUE(trail->activeSelf());
    // From y = 3 the rock falls 2 units to rest on the ground's top at 0.5, about 0.64 s. The
    // limit of 120 makes a missed hit fail instead of running on.
    ASSERT_TRUE(engine->RunUntil([&] { return impact->activeSelf(); }, 120));
    EXPECT_NEAR(impact->transform.position().y, rock->transform.position().y, 0.3f);
    // The effect is turned so that its up axis lies along impactNormal, here +x.
    EXPECT_NEAR((impact->transform.rotation() * Vec3::Up()).x, 1, 1e-4f);
    // The two waits bracket the delay: still visible after 1.9 s, hidden by 2.1 s.
    Seconds(1.9f);
    EXPECT_TRUE(impact->activeSelf());
    Seconds(0.2f);
    EXPECT_FALSE(impact->activeSelf());
}

}  // namespace
}  // namespace sandsmash
