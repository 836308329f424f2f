// The city-smash screen end to end: the real scene, driven by replay scripts
// through the input and UI layers, rendered headless. Taps on a building break
// it into pieces; the projectile button steps; reset brings the same area back.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "citysmash/CitySmashScene.h"
#include "citysmash/MouseInstantiate.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/fracture/Breakable.h"
#include "engine/input/Replay.h"
#include "engine/render/Camera.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRender.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class CitySmashSceneTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WindowDef def;
        def.headless = true;
        def.width = 540;
        def.height = 960;
        std::string error;
        window = Window::Open(def, &error);
        ASSERT_TRUE(window) << error;
        window->UpdateScreenSize();
        renderer = std::make_unique<Renderer>(window->gles());
        ASSERT_TRUE(renderer->ok());
        engine->AddScene("CitySmash", BuildCitySmash);
        engine->AddScene("MainMenu", [](SceneBuild&) {});
    }
    void TearDown() override {
        engine.reset();
        renderer.reset();
        window.reset();
        Input::Reset();
        EngineTest::TearDown();
    }

    void Open(int area) {
        Prefs().SetInt("CityArea", area);
        player = std::make_unique<ReplayPlayer>(ReplayScript{});
        ui::InstallInputAndUi(*engine, [this] {
            if (!player->Step(1.0f / 60.0f, {float(Screen::width()), float(Screen::height())}))
                ADD_FAILURE() << player->error();
        });
        // Drawing is slow on a software rasteriser: only frames that take a picture draw.
        engine->render = [this] {
            if (pendingShot.empty()) return;
            ui::RenderFrame(*renderer, batch);
            Png::Write(pendingShot, *renderer->ReadPixels());
            pendingShot.clear();
        };
        engine->LoadScene("CitySmash");
        Frames(2);
        game = engine->FindObjectOfType<MouseInstantiate>();
        ASSERT_TRUE(game);
    }

    void Run(const std::string& text) {
        ReplayScript script;
        std::string error;
        ASSERT_TRUE(ReplayScript::Parse(text, "citysmash.replay", script, error)) << error;
        player = std::make_unique<ReplayPlayer>(std::move(script));
        player->onCommand = [this](const ReplayCommand& c, std::string& why) {
            if (c.kind == ReplayCommand::Kind::Screenshot) {
                pendingShot = c.text;
                return true;
            }
            if (c.kind == ReplayCommand::Kind::Click) {
                GameObject* go = engine->Find(c.text);
                auto* rect = go && go->activeInHierarchy() ? go->GetComponent<ui::RectTransform>() : nullptr;
                if (!rect) {
                    why = "no active UI element named " + c.text;
                    return false;
                }
                player->TapPixels(rect->ScreenCenter());
                return true;
            }
            return false;
        };
        ASSERT_TRUE(engine->RunUntil([this] { return player->finished() || player->failed(); }, 60 * 60));
        Frames(1);
        ASSERT_FALSE(player->failed()) << player->error();
    }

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

    std::string ShotPath(const char* name) const {
        const char* dir = std::getenv("SANDSMASH_SHOT_DIR");
        return dir ? (std::filesystem::path(dir) / name).string() : temp->File(name);
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<ReplayPlayer> player;
    UiBatch batch;
    std::string pendingShot;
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
