// Planet smash end to end: the real selection and game scenes, the loader
// between them, driven by a replay script through the input and UI layers and
// rendered headless for the pictures. The player picks the first planet,
// throws a meteor at it, then cuts it with the beam while turning it with
// drags until it collapses.
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/fx/DissolveEffect.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "planetsmash/GamePlay.h"
#include "planetsmash/GamePlayScene.h"
#include "planetsmash/PlanetVisuals.h"
#include "planetsmash/SelectionScene.h"
#include "planetsmash/SelectionStore.h"
#include "planetsmash/Weapons.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/SceneReplayFixture.h"

namespace sandsmash {
namespace {

class PlanetSmashSceneTest : public testing::SceneReplayTest<testing::ShellTest> {
protected:
    void SetUp() override {
        SceneReplayTest::SetUp();
        engine->AddScene("CharacterSelectionKosmarSmash", BuildCharacterSelectionKosmarSmash);
        engine->AddScene("GamePlayKosmarSmash", BuildGamePlayKosmarSmash);
        SceneLoader::openMainMenuAtStart = false;
        GameObject* loaderGo = engine->CreateObject("SceneLoader");
        loaderGo->AddComponent<SceneLoader>();
        KeepAcrossLoads(loaderGo);
    }
    void TearDown() override {
        SceneLoader::openMainMenuAtStart = true;
        engine.reset();
        ui::EventSystem::current().Reset();
        SceneReplayTest::TearDown();
    }

    void Open(const char* scene) {
        InstallReplay();
        engine->LoadScene(scene);
        Frames(1);
    }

    // Runs a script until it ends or `done` holds.
    void Run(const std::string& text, const std::function<bool()>& done = {}) {
        RunReplay(text, {.file = "planet.replay", .maxFrames = 60 * 600, .done = done, .settleFrame = false});
    }

    std::string Percentage() const {
        auto* fire = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
        const ui::Text* t = fire ? fire->ShowPercentage.Get() : nullptr;
        return t ? t->text : "";
    }
};

TEST_F(PlanetSmashSceneTest, PickTheFirstPlanetAndSmashItUntilItCollapses) {
    Open("CharacterSelectionKosmarSmash");
    Run("wait 0.5\nscreenshot " + ShotPath("planet-select.png") + "\nclick SelectedPlayerButton\nwait 6.5\n");
    ASSERT_EQ(engine->activeScene().name, "GamePlayKosmarSmash");
    EXPECT_EQ(Prefs().GetInt("currentSelectedPlayer"), 0);
    EXPECT_EQ(Percentage(), "100 %");
    auto* fire = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
    ASSERT_TRUE(fire);
    ASSERT_EQ(fire->PlannetParts.size(), 198u);
    const auto parts = fire->PlannetParts;

    // A meteor at the middle of the planet.
    Run("click Attack1Button\nwait 0.2\nclick MeteorButton\nwait 0.2\ntap 0.5 0.42\nwait 0.6\nscreenshot " +
        ShotPath("planet-meteor.png") + "\nwait 1.5\n");
    EXPECT_LT(fire->PlannetParts.size(), 198u) << "the meteor broke something";
    EXPECT_NE(Percentage(), "100 %");

    // The beam, fired by every touch, while drags turn the planet this way and that.
    std::string beam = "click Attack6Button\nwait 0.2\nclick RedLaserButton\nwait 0.2\n";
    const char* moves[] = {"0.56 0.42", "0.5 0.48", "0.44 0.42", "0.5 0.36", "0.58 0.47", "0.42 0.37"};
    for (int i = 0; i < 600; ++i) {
        beam += "down 0.5 0.42\nwait 0.05\nmove " + std::string(moves[i % 6]) + "\nwait 0.05\nup\nwait 0.05\n";
        if (i == 40) beam += "screenshot " + ShotPath("planet-beam.png") + "\nwait 0.02\n";
    }
    Run(beam, [&] { return Percentage() == "0 %"; });
    ASSERT_EQ(Percentage(), "0 %") << fire->PlannetParts.size() << " parts still standing";
    EXPECT_LE(fire->PlannetParts.size(), 59u);
    EXPECT_TRUE(fire->BigExplosion.Get()->activeSelf());

    // Every part burns away and the result shows.
    Run("wait 0.6\nscreenshot " + ShotPath("planet-collapse.png") + "\nwait 2.4\nscreenshot " +
        ShotPath("planet-result.png") + "\nwait 0.05\n");
    for (const auto& h : parts) {
        GameObject* p = h.Get();
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->activeSelf()) << p->name;
        EXPECT_TRUE(p->GetComponent<fx::DissolveEffect>()->done()) << p->name;
    }
    GameObject* result = engine->Find("ResultPanel");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->activeInHierarchy());
    EXPECT_TRUE(engine->Find("ResetPlannetButton"));

    // The card leads home too: its shade covers the top bar's home button.
    // (The beam's script may have stopped with the finger down.)
    Run("up\nwait 0.1\nclick GamePlayCanvas/ResultPanel/ResultCard/HomeButton\nwait 0.1\n");
    ASSERT_TRUE(SceneLoader::SCENELOADER.Get());
    EXPECT_EQ(SceneLoader::SCENELOADER.Get()->sceneName, "MainMenu");
}

// Four seconds of beam taps, four a second, on the middle of the planet: each
// tap burns a part still standing, as the planet turns under the beam.
TEST_F(PlanetSmashSceneTest, FourSecondsOfBeamTapsBurnAPartEachTap) {
    Open("GamePlayKosmarSmash");
    Run("wait 0.3\nclick Attack6Button\nwait 0.2\nclick RedLaserButton\nwait 0.2\n");
    auto* fire = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
    ASSERT_TRUE(fire && fire->IsLaserSelected);
    const auto* hint = engine->Find("Hint")->GetComponent<ui::Text>();
    EXPECT_EQ(hint->text, "EACH TAP FIRES ONE BEAM SHOT");
    std::string taps;
    for (int i = 0; i < 16; ++i) taps += "tap 0.5 0.42\nwait 0.25\n";
    Run(taps);
    const int burnt = 198 - int(fire->PlannetParts.size());
    std::printf("beam: 16 taps in 4 s burnt %d parts (%d %% of the planet)\n", burnt, burnt * 100 / 198);
    EXPECT_GE(burnt, 12) << "most taps meet a standing part";
}

// A press while a slow projectile flies is the next shot: it is launched as
// soon as the slot is free, and the hint says so meanwhile.
TEST_F(PlanetSmashSceneTest, APressDuringAFlightIsLaunchedNext) {
    Open("GamePlayKosmarSmash");
    Run("wait 0.3\nclick Attack8Button\nwait 0.2\nclick BlackHoleButton\nwait 0.2\n");
    auto* fire = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
    ASSERT_TRUE(fire && fire->IsProjectileSelected);
    fire->_Speed = 3;  // the slider's slowest: a flight of several seconds
    int launches = 0;
    bool was = false;
    auto count = [&] {
        if (fire->IsProjectileExist && !was) ++launches;
        was = fire->IsProjectileExist;
        return false;
    };
    Run("tap 0.5 0.42\nwait 1\n", count);
    ASSERT_EQ(launches, 1);
    Run("tap 0.45 0.4\nwait 0.2\n", count);
    const auto* hint = engine->Find("Hint")->GetComponent<ui::Text>();
    EXPECT_EQ(hint->text, "NEXT SHOT QUEUED");
    Run("wait 8\n", count);
    EXPECT_EQ(launches, 2) << "the queued press was launched once, after the first flight";
    EXPECT_NE(hint->text, "NEXT SHOT QUEUED");
}

// With the parts in front burnt away the glowing core is a target: a press on
// it launches toward the centre.
TEST_F(PlanetSmashSceneTest, TheExposedCoreTakesAPress) {
    Open("GamePlayKosmarSmash");
    Run("wait 0.3\nclick MeteorButton\nwait 0.2\n");
    auto* fire = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
    ASSERT_TRUE(fire && fire->IsProjectileSelected);
    GameObject* planet = engine->Find("Plannet");
    planet->GetComponent<PlanetSpin>()->degreesPerSecond = 0;
    for (const auto& h : fire->PlannetParts)
        if (GameObject* p = h.Get(); p && p->transform.position().z < planet->transform.position().z - 0.2f)
            p->GetComponent<MeshCollider>()->SetEnabled(false);
    Run("wait 0.1\n");
    const Vec3 core = planet->FindChild("Core")->transform.position();
    const Vec3 at = Camera::main()->WorldToScreenPoint(core);
    Run("tap " + std::to_string(at.x / float(Screen::width())) + " " +
        std::to_string(1 - at.y / float(Screen::height())) + "\nwait 0.1\n");
    EXPECT_TRUE(fire->IsProjectileExist) << "launched";
    EXPECT_LT(Vec3::Distance(fire->Plannets.Get()->transform.position(), core), 0.01f) << "at the centre";
}

// A weapon button's picture exists while its tab is open; a lock overlay still
// knows its weapon by the picture's name.
TEST_F(PlanetSmashSceneTest, OnlyTheOpenTabHoldsItsWeaponPictures) {
    Open("GamePlayKosmarSmash");
    auto picture = [&](const char* button) -> std::string {
        GameObject* go = engine->Find(button);
        auto* image = go ? go->GetComponent<ui::Image>() : nullptr;
        return image && image->sprite && image->sprite->image ? image->sprite->image->name : "";
    };
    Run("wait 0.3\n");
    EXPECT_EQ(picture("MeteorButton"), "Meteor");
    EXPECT_EQ(picture("AsteroidButton"), "Asteroid");
    Run("click Attack2Button\nwait 0.3\n");
    EXPECT_EQ(picture("FireballButton"), "Fireball");
    EXPECT_EQ(picture("SunFlareButton"), "SunFlare");
    GameObject* lock = engine->Find("SunFlareLock");
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->GetComponent<RewardedAdUnlockProjectile>()->name, "SunFlare");
    Run("click Attack1Button\nwait 0.3\n");
    EXPECT_EQ(picture("MeteorButton"), "Meteor");
    int held = 0;
    engine->ForEachObject([&](GameObject& go) {
        if (auto* p = go.GetComponent<ui::Image>(); p && p->sprite && go.name.size() > 6 &&
                                                    go.name.compare(go.name.size() - 6, 6, "Button") == 0 &&
                                                    go.parent() && go.parent()->name == "Row")
            ++held;
    });
    EXPECT_EQ(held, 2) << "the pictures of the open tab only, hidden tabs included in the count";
}

// The selection screen builds a planet's mesh when the planet is shown and lets
// it go when the arrows move on, so it holds one planet's mesh, not seven.
TEST_F(PlanetSmashSceneTest, OnlyTheShownPlanetHoldsItsMesh) {
    Open("CharacterSelectionKosmarSmash");
    auto* store = engine->FindObjectOfType<SelectionStoreHandlerKosmar>();
    ASSERT_TRUE(store);
    ASSERT_GE(store->objectSelected.size(), 3u);
    auto meshes = [&] {
        std::string held;
        for (const auto& h : store->objectSelected) {
            GameObject* body = h.Get() ? h.Get()->FindChild("Body") : nullptr;
            auto* mf = body ? body->GetComponent<MeshFilter>() : nullptr;
            held += mf && mf->mesh && mf->mesh->vertexCount() > 0 ? '1' : '0';
        }
        return held;
    };
    Run("wait 0.3\n");
    const std::string none(store->objectSelected.size(), '0');
    auto shown = [&](size_t i) { std::string s = none; s[i] = '1'; return s; };
    EXPECT_EQ(meshes(), shown(0));
    Run("click RightButton\nwait 0.3\nclick RightButton\nwait 0.3\nscreenshot " + ShotPath("planet-select-third.png") +
        "\nwait 0.05\n");
    EXPECT_EQ(meshes(), shown(2));
    Run("click LeftButton\nwait 0.3\n");
    EXPECT_EQ(meshes(), shown(1));
}

}  // namespace
}  // namespace sandsmash
