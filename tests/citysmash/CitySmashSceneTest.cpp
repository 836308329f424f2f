// The city-smash screen end to end: the real scene, driven by replay scripts
// through the input and UI layers, rendered headless. Taps on a building break
// it into pieces; the projectile button steps; reset brings the same area back.
#include <filesystem>
#include <sstream>
#include <string>

#include "citysmash/CitySmashScene.h"
#include "citysmash/MouseInstantiate.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/fracture/Breakable.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SceneReplayFixture.h"

namespace sandsmash {
namespace {

class CitySmashSceneTest : public testing::SceneReplayTest<testing::EngineTest> {
protected:
    void SetUp() override {
        SceneReplayTest::SetUp();
        engine->AddScene("CitySmash", BuildCitySmash);
        engine->AddScene("MainMenu", [](SceneBuild&) {});
    }
    void Open(int area) {
        Prefs().SetInt("CityArea", area);
        InstallReplay();
        engine->LoadScene("CitySmash");
        Frames(2);
        game = engine->FindObjectOfType<MouseInstantiate>();
        ASSERT_TRUE(game);
    }

    void Run(const std::string& text) { RunReplay(text, {.file = "citysmash.replay"}); }

    // "tap X Y" at the middle of the front face of a building of the shown area.
    std::string TapOn(const std::string& building) {
        GameObject* go = engine->Find(building);
        Camera* cam = Camera::main();
        if (!go || !cam) {
            ADD_FAILURE() << "no " << building;
            return "";
        }
        const auto* mesh = go->GetComponent<MeshFilter>()->mesh.get();
        const Vec3 mid = go->transform.TransformPoint(mesh->bounds().center);
        const Vec3 s = cam->WorldToScreenPoint(mid);
        std::ostringstream out;
        out << "tap " << s.x / Screen::width() << " " << 1 - s.y / Screen::height() << "\n";
        return out.str();
    }

    MouseInstantiate* game = nullptr;
};

TEST_F(CitySmashSceneTest, TapsOnABuildingBreakItIntoPiecesAndResetBringsTheAreaBack) {
    Open(0);
    EXPECT_EQ(game->activeArea(), 0);
    const int intact = fracture::Breakable::IntactCount();
    ASSERT_GE(intact, 10);
    EXPECT_EQ(fracture::Breakable::PieceCount(), 0);
    // The front-row tower: the ball at first, then the wrecking ball.
    const std::string tap = TapOn("/Area0/tower1");
    Run("wait 1\n" + tap + "wait 1\n" + tap + "wait 1\nclick SelectProjectileButton\nwait 0.2\n" + tap +
        "wait 1.2\nscreenshot " + ShotPath("city_broken.png") + "\nwait 0.1\n");
    EXPECT_LT(fracture::Breakable::IntactCount(), intact);
    EXPECT_GE(fracture::Breakable::PieceCount(), 10);
    EXPECT_EQ(game->activeProjectile.Get()->name, "WreckingBall");
    EXPECT_EQ(Prefs().GetInt("PlanetCounter"), 1);
    EXPECT_TRUE(std::filesystem::exists(ShotPath("city_broken.png")));

    // Reset reloads the scene: the same area, whole again, the first projectile.
    Run("click ResetGameButton\nwait 1\n");
    ASSERT_TRUE(engine->RunUntil([this] {
        auto* g = engine->FindObjectOfType<MouseInstantiate>();
        return g && g != game && g->activeArea() >= 0;
    }, 600));
    game = engine->FindObjectOfType<MouseInstantiate>();
    Frames(2);
    EXPECT_EQ(game->activeArea(), 0);
    EXPECT_EQ(fracture::Breakable::IntactCount(), intact);
    EXPECT_EQ(game->activeProjectile.Get()->name, "Ball");
    EXPECT_EQ(Prefs().GetInt("PlanetCounter"), 1);  // the counter survives
}

TEST_F(CitySmashSceneTest, EveryAreaShowsItsOwnCity) {
    for (int area = 0; area < kCityAreaCount; ++area) {
        Open(area);
        EXPECT_EQ(game->activeArea(), area);
        ASSERT_EQ(int(game->Area.size()), kCityAreaCount);
        for (int other = 0; other < kCityAreaCount; ++other) {
            GameObject* root = game->Area[other].Get();
            ASSERT_TRUE(root);
            EXPECT_EQ(root->name, "Area" + std::to_string(other));
            EXPECT_EQ(root->activeSelf(), other == area);
        }
        EXPECT_GE(fracture::Breakable::IntactCount(), 10);
        EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
    }
}

}  // namespace
}  // namespace sandsmash
