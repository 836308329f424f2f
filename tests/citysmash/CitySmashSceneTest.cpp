// The city-smash screen end to end: the real scene, driven by replay scripts
// through the input and UI layers, rendered headless. Taps on a building break
// it into pieces; the projectile button steps; reset brings the same area back.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "citysmash/CitySmashScene.h"
#include "citysmash/MouseInstantiate.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/fracture/Breakable.h"
#include "engine/physics3d/Physics3D.h"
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

    void Run(const std::string& text, std::function<bool()> everyFrame = {}) {
        RunReplay(text, {.file = "citysmash.replay", .done = std::move(everyFrame)});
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

    // "tap X Y" at the point of the building's face that the camera sees most
    // squarely (a good throw at it), "" when no part of it is in the open view.
    std::string AimAt(const std::string& building) {
        GameObject* go = engine->Find(building);
        Camera* cam = Camera::main();
        if (!go || !cam) return "";
        const auto* mesh = go->GetComponent<MeshFilter>()->mesh.get();
        const Vec3 mid = cam->WorldToScreenPoint(go->transform.TransformPoint(mesh->bounds().center));
        float best = 0.3f;  // at most about 73 degrees off the face's normal
        Vec2 at{-1, -1};
        const float w = float(Screen::width()), h = float(Screen::height());
        for (int i = -20; i <= 20; ++i)
            for (int j = -20; j <= 20; ++j) {
                const Vec2 p{mid.x + i * w * 0.01f, mid.y + j * h * 0.01f};
                // The open view between the bars.
                if (p.x < 0.05f * w || p.x > 0.95f * w || p.y < 0.25f * h || p.y > 0.8f * h) continue;
                const Ray ray = cam->ScreenPointToRay(p);
                RaycastHit hit;
                if (!Physics3D::Raycast(ray.origin, ray.direction, hit) || hit.gameObject() != go) continue;
                const float facing = -Vec3::Dot(hit.normal, ray.direction);
                if (facing > best) best = facing, at = p;
            }
        if (at.x < 0) return "";
        std::ostringstream out;
        out << "tap " << at.x / w << " " << 1 - at.y / h << "\n";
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

// The first projectile is the one a new player throws first: a good throw of
// it (at a face the camera sees squarely enough) breaks any building it hits.
TEST_F(CitySmashSceneTest, AGoodFirstThrowOfTheBallBreaksEveryBuildingInTheOpen) {
    for (int area = 0; area < kCityAreaCount; ++area) {
        Open(area);
        std::vector<std::string> names;
        for (const Handle<GameObject>& h : game->Area)
            if (GameObject* root = h.Get(); root && root->activeSelf())
                for (const auto& child : root->children())
                    if (child->tag == "Building") names.push_back("/Area" + std::to_string(area) + "/" + child->name);
        int tried = 0;
        for (const std::string& name : names) {
            Open(area);
            Frames(30);  // past the buildings' cool-down
            const std::string tap = AimAt(name);
            if (tap.empty()) continue;
            ++tried;
            Run(tap + "wait 1.5\n");
            EXPECT_FALSE(engine->Find(name)) << name << " stood a good first throw (" << tap << ")";
        }
        EXPECT_GE(tried, 6) << "area " << area << " shows too few buildings in the open";
    }
}

// A finger held on the city starts the projectile on the camera's near plane
// every frame; the picture never comes nearer than the projectile's
// comfortable depth, and once the finger lifts the ball flies off.
TEST_F(CitySmashSceneTest, AThrownProjectileIsNeverDrawnOnTheCamera) {
    Open(0);
    GameObject* ball = game->activeProjectile.Get();
    ASSERT_TRUE(ball);
    auto* view = ball->GetComponent<ProjectileView>();
    ASSERT_TRUE(view && view->visual.Get());
    const Transform& eye = Camera::main()->transform();
    float nearestBody = 1e9f, nearestPicture = 1e9f;
    int frames = 0;
    auto watch = [&] {
        const float body = Vec3::Dot(ball->transform.position() - eye.position(), eye.forward());
        const float picture = Vec3::Dot(view->visual->transform.position() - eye.position(), eye.forward());
        nearestBody = std::min(nearestBody, body);
        nearestPicture = std::min(nearestPicture, picture);
        ++frames;
        return false;
    };
    Run("wait 0.5\ndown 0.5 0.55\nwait 0.5\nup\nwait 0.1\n", watch);
    EXPECT_GT(frames, 60);
    EXPECT_LT(nearestBody, 1.0f);  // the throws did start on the near plane
    EXPECT_GE(nearestPicture, view->nearDistance * 0.999f);
    // Lifted: the body is away from the camera, its picture back on it.
    Run("wait 0.3\n");
    const float depth = Vec3::Dot(ball->transform.position() - eye.position(), eye.forward());
    EXPECT_GT(depth, view->nearDistance);
    EXPECT_LT((view->visual->transform.position() - ball->transform.position()).Length(), 1e-3f);
}

}  // namespace
}  // namespace sandsmash
