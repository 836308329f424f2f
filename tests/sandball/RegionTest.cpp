// Sand regions: the fill map, cell geometry, circle and quadrilateral cuts,
// stamps, obstacle sets picked by level and height, and balls falling
// through a tunnel dug into the sand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Mesh.h"
#include "sandball/GameManager.h"
#include "sandball/LevelData.h"
#include "sandball/MeshGenerator.h"
#include "sandball/RegionGenerator.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class RegionTest : public testing::EngineTest {
protected:
    void TearDown() override {
        Prebuilds::ResetForTesting();
        EngineTest::TearDown();
    }
    RegionGenerator* Region(int w, int h, float scale, Vec2 at = {}, bool start = true, bool randomObstacle = false) {
        RegionGenerator* r;
        {
            Engine::DeferScope defer(*engine);  // settings first, as a scene would set them
            r = MakeRegion(w, h, scale, at);
            r->randomObstacle = randomObstacle;
        }
        if (start) r->GenerateMap();
        return r;
    }
    RegionGenerator* MakeRegion(int w, int h, float scale, Vec2 at) {
        GameObject* go = GameObject::Create("Region");
        go->transform.localPosition = {at.x, at.y, 0};
        go->AddComponent<MeshFilter>();
        auto* collider = go->AddComponent<PolygonCollider2D>();
        auto* mesh = go->AddComponent<MeshGenerator>();
        mesh->wallCollider = Handle<PolygonCollider2D>(collider);
        auto* r = go->AddComponent<RegionGenerator>();
        r->width = w;
        r->height = h;
        r->scale = scale;
        return r;
    }
    static uint64_t Version(RegionGenerator* r) { return r->meshGenerator->surfaceMesh()->version(); }
};

TEST_F(RegionTest, TheMapStartsFullInsideAnEmptyBorderAndCellsStandOnTheGridCentredOnTheRegion) {
    RegionGenerator* r = Region(6, 4, 0.5f, {10, 20});
    EXPECT_EQ(r->offset, Vec3(6 * 0.5f / 2 - 0.25f, 4 * 0.5f / 2 - 0.25f, -0.5f));
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y) {
            const bool border = x == 0 || y == 0 || x == 5 || y == 3;
            EXPECT_EQ(r->map.at(x, y), border ? 0.0f : 1.0f) << x << "," << y;
        }
    EXPECT_EQ(r->CellPosition(0, 0), Vec2(10 - 1.25f, 20 - 0.75f));
    EXPECT_EQ(r->CellPosition(5, 3), Vec2(10 + 1.25f, 20 + 0.75f));
    // The mesh puts the vertex of a cell at the same place, in the region's frame.
    const Square sq = r->meshGenerator->SquareAt(2, 1);
    const Vec3 local = r->meshGenerator->NodePosition(sq.bottomLeft);
    EXPECT_EQ(Vec2(local.x + 10, local.y + 20), r->CellPosition(2, 1));
}

TEST_F(RegionTest, ACircleCutWritesTheNormalisedDistanceAndNeverRaisesACell) {
    RegionGenerator* r = Region(11, 11, 1);
    const Vec2 c = r->CellPosition(5, 5);
    r->Cut({c.x, c.y, 0}, 2);
    EXPECT_EQ(r->map.at(5, 5), 0.0f);
    EXPECT_FLOAT_EQ(r->map.at(6, 5), 0.5f);
    EXPECT_FLOAT_EQ(r->map.at(6, 6), std::sqrt(2.0f) / 2);
    EXPECT_EQ(r->map.at(7, 5), 1.0f);  // exactly at the radius: untouched
    // A wider second cut only lowers what the first left higher.
    const float diagonal = r->map.at(6, 6);
    r->Cut({c.x, c.y, 0}, 4);
    EXPECT_EQ(r->map.at(5, 5), 0.0f);
    EXPECT_FLOAT_EQ(r->map.at(6, 5), 0.25f);
    EXPECT_LE(r->map.at(6, 6), diagonal);
    EXPECT_FLOAT_EQ(r->map.at(7, 5), 0.5f);
    // A smaller cut on the same spot raises nothing.
    const SandMap before = r->map;
    r->Cut({c.x + 0.3f, c.y, 0}, 1.5f);
    for (size_t i = 0; i < before.values.size(); ++i) EXPECT_LE(r->map.values[i], before.values[i]);
}

TEST_F(RegionTest, CutsThatReachNoCellChangeNothingButStillRebuild) {
    RegionGenerator* r = Region(8, 8, 0.5f);
    struct Case {
        Vec2 at;
        float radius;
    };
    // Radius 0; between cells; far outside; the z of the position plays no part.
    const Vec2 c = r->CellPosition(3, 3);
    const Case cases[] = {{c, 0}, {c + Vec2{0.25f, 0.25f}, 0.3f}, {{100, 100}, 5}};
    for (const Case& k : cases) {
        const SandMap before = r->map;
        const uint64_t v = Version(r);
        r->Cut({k.at.x, k.at.y, 42}, k.radius);
        EXPECT_EQ(r->map.values, before.values);
        EXPECT_GT(Version(r), v);
    }
}

TEST_F(RegionTest, CutsAtTheGridsBordersAndCornersTouchOnlyCellsInReach) {
    struct Case {
        Vec2 cell;  // where the cut is centred, in cells (may lie outside)
        float radius;
        int expectedChanged;
    };
    // Only inner cells within reach change: the border ring is empty already.
    const Case cases[] = {{{0, 0}, 1.5f, 1}, {{-1, 5}, 1.01f, 0}, {{9, 9}, 2.1f, 1}, {{4.5f, -1}, 1.2f, 0}};
    for (const Case& k : cases) {
        RegionGenerator* r = Region(10, 10, 1);
        const Vec2 origin = r->CellPosition(0, 0);
        const SandMap before = r->map;
        r->Cut({origin.x + k.cell.x, origin.y + k.cell.y, 0}, k.radius);
        int changed = 0;
        for (size_t i = 0; i < before.values.size(); ++i) changed += r->map.values[i] != before.values[i];
        EXPECT_EQ(changed, k.expectedChanged) << k.cell.x << "," << k.cell.y;
        Destroy(r->gameObject());
        Frames(1);
    }
}

TEST_F(RegionTest, TheQuadrilateralTestAcceptsInsideRejectsOutsideWhateverItsTurn) {
    const Vec2 a{-1, 1}, b{1, 1}, c{1, -1}, d{-1, -1};
    struct Case {
        Vec2 p;
        bool inside;
    };
    const Case cases[] = {{{0, 0}, true},      {{0.99f, 0.99f}, true}, {{-0.5f, 0.9f}, true},
                          {{1.01f, 0}, false}, {{0, -1.2f}, false},    {{3, 3}, false}};
    for (const Case& k : cases) {
        EXPECT_EQ(RegionGenerator::RectangleContains(a, b, c, d, k.p), k.inside) << k.p.x << "," << k.p.y;
        // The same square turned by 30 degrees, and the point with it.
        auto turn = [](Vec2 v) {
            const float s = 0.5f, co = std::sqrt(3.0f) / 2;
            return Vec2{v.x * co - v.y * s, v.x * s + v.y * co};
        };
        EXPECT_EQ(RegionGenerator::RectangleContains(turn(a), turn(b), turn(c), turn(d), turn(k.p)), k.inside);
    }
    EXPECT_FLOAT_EQ(RegionGenerator::TriangleArea({0, 0}, {2, 0}, {0, 3}), 3);
}

TEST_F(RegionTest, StampsCutInHierarchyOrderSkipInactiveOnesAndRectanglesShrinkBySevenTenths) {
    RegionGenerator* r = Region(41, 41, 0.1f, {}, false);
    auto addStamp = [&](GameObject* parent, const char* name, Vec2 at, CutterType type, float angle = 0) {
        GameObject* go = GameObject::Create(name, parent);
        go->transform.localPosition = {at.x, at.y, 0};
        go->transform.localRotation = Quat::Euler(0, 0, angle);
        auto* s = go->AddComponent<Stamp>();
        s->cutterType = type;
        s->radius = 0.5f;
        return s;
    };
    Stamp* square = addStamp(r->gameObject(), "Square", {-1, 0}, CutterType::Rectangle);
    Stamp* turned = addStamp(square->gameObject(), "Turned", {2, 0}, CutterType::Rectangle, 45);  // a child of a child
    addStamp(r->gameObject(), "Off", {0, 1.5f}, CutterType::Circle)->gameObject()->SetActive(false);
    EXPECT_NEAR(square->rightTop().x - square->leftTop().x, 0.7f, 1e-5f);  // size (1, 1) cuts 0.7 x 0.7
    EXPECT_NEAR(square->leftTop().y - square->leftBottom().y, 0.7f, 1e-5f);
    EXPECT_NEAR(turned->rightTop().y - turned->leftBottom().y, 0.7f * std::sqrt(2.0f), 1e-4f);
    r->GenerateMap();
    r->CutStamps();
    auto at = [&](Vec2 p) {
        const int x = static_cast<int>(std::lround((p.x + r->offset.x) / r->scale));
        const int y = static_cast<int>(std::lround((p.y + r->offset.y) / r->scale));
        return r->map.at(x, y);
    };
    EXPECT_EQ(at({-1, 0}), 0.0f);
    EXPECT_EQ(at({-1.3f, 0.3f}), 0.0f);  // inside the 0.7 square
    EXPECT_EQ(at({-1.4f, 0.4f}), 1.0f);  // outside it
    EXPECT_EQ(at({1, 0.4f}), 0.0f);      // the diamond reaches up to 0.49 from its centre
    EXPECT_EQ(at({1.3f, 0.3f}), 1.0f);   // but not into its square's corners
    EXPECT_EQ(at({0, 1.5f}), 1.0f);      // the inactive stamp cut nothing
}

TEST_F(RegionTest, ObstacleSetsFollowTheLevelNumberAndTheRegionsWholeHeight) {
    std::vector<ObstacleSetDef> sets;
    for (int i = 0; i < 6; ++i) sets.push_back({"Set" + std::to_string(i), {}, {}, {}, {}});
    Prebuilds::SetForTesting(sets);
    auto* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    gm->level = 7;
    auto chosen = [&](float y) {
        RegionGenerator* r = Region(10, 10, 0.2f, {0, y}, true, true);
        r->SpawnObstacles();
        std::string name;
        for (auto& child : r->gameObject()->children())
            if (child->name.rfind("Prebuilds/", 0) == 0) name = child->name;
        Destroy(r->gameObject());
        Frames(1);
        return name;
    };
    auto expected = [&](int seed) {
        Random::InitState(static_cast<uint32_t>(seed));
        return "Prebuilds/Set" + std::to_string(Random::Range(0, 6)) + "(Clone)";
    };
    EXPECT_EQ(chosen(-3.7f), expected(7 - 3));  // truncated toward zero
    EXPECT_EQ(chosen(-3.2f), expected(7 - 3));  // the same whole height: the same set
    EXPECT_EQ(chosen(5.9f), expected(7 + 5));
    gm->level = 8;
    EXPECT_EQ(chosen(5.9f), expected(8 + 5));
    // The seeding goes on: what is drawn next follows from it.
    RegionGenerator* r = Region(10, 10, 0.2f, {0, 2}, true, true);
    r->SpawnObstacles();
    const int next = Random::Range(0, 1000);
    Random::InitState(8 + 2);
    Random::Range(0, 6);
    EXPECT_EQ(next, Random::Range(0, 1000));
}

TEST_F(RegionTest, BallsRestingOnTheSandStayPutWhileOtherPartsAreDug) {
    RegionGenerator* r = Region(41, 41, 0.1f);
    std::vector<GameObject*> balls;
    for (int i = 0; i < 5; ++i) {
        GameObject* b = GameObject::Create("Ball");
        b->transform.localPosition = {-1.5f + 0.1f * i, 2.2f, 0};
        b->AddComponent<Rigidbody2D>();
        b->AddComponent<CircleCollider2D>()->radius = 0.045f;
        balls.push_back(b);
    }
    Frames(80, 0.02f);
    std::vector<Vec3> rest;
    for (GameObject* b : balls) rest.push_back(b->transform.position());
    // Digging on the other side rebuilds the whole outline every frame.
    for (int i = 0; i < 120; ++i) {
        r->Cut({1.2f, 1.5f - i * 0.02f, 0}, 0.6f);
        Frames(1, 0.02f);
    }
    for (size_t i = 0; i < balls.size(); ++i) {
        EXPECT_NEAR(balls[i]->transform.position().y, rest[i].y, 0.01f) << i;
        EXPECT_NEAR(balls[i]->transform.position().x, rest[i].x, 0.02f) << i;
    }
}

TEST_F(RegionTest, BallsFallThroughATunnelDugIntoTheSand) {
    // A 4 x 4 block; balls resting on top drop through a shaft dug down its middle.
    RegionGenerator* r = Region(41, 41, 0.1f);
    std::vector<GameObject*> balls;
    for (int i = 0; i < 6; ++i) {
        GameObject* b = GameObject::Create("Ball");
        b->transform.localPosition = {-0.25f + 0.1f * i, 2.2f, 0};
        b->AddComponent<Rigidbody2D>();
        b->AddComponent<CircleCollider2D>()->radius = 0.04f;
        balls.push_back(b);
    }
    Frames(60, 0.02f);
    for (GameObject* b : balls) EXPECT_GT(b->transform.position().y, 1.7f);  // resting on the sand
    for (float y = 2.4f; y >= -2.4f; y -= 0.25f) {
        r->Cut({0, y, 0}, 0.7f);
        Frames(1, 0.02f);
    }
    Frames(120, 0.02f);
    for (GameObject* b : balls) EXPECT_LT(b->transform.position().y, -2.5f);
}

}  // namespace
}  // namespace sandsmash
