// Marching squares on small hand-made maps: the sixteen configurations,
// shared and interpolated vertices, outlines, walls and collider paths.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Mesh.h"
#include "sandball/MeshGenerator.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class MeshTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        GameObject* go = GameObject::Create("Region");
        go->AddComponent<MeshFilter>();
        collider = go->AddComponent<PolygonCollider2D>();
        GameObject* walls = GameObject::Create("Walls", go);
        auto* wallFilter = walls->AddComponent<MeshFilter>();
        mesh = go->AddComponent<MeshGenerator>();
        mesh->walls = Handle<MeshFilter>(wallFilter);
        mesh->wallCollider = Handle<PolygonCollider2D>(collider);
    }
    static SandMap Map(int w, int h, std::initializer_list<float> rowsTopDown) {
        // Values given row by row from the top, as they read on the page.
        SandMap m;
        m.Resize(w, h);
        auto it = rowsTopDown.begin();
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) m.at(x, y) = *it++;
        return m;
    }
    static SandMap Filled(int w, int h) {
        SandMap m;
        m.Resize(w, h);
        for (int x = 1; x < w - 1; ++x)
            for (int y = 1; y < h - 1; ++y) m.at(x, y) = 1;
        return m;
    }
    // Twice the signed area of a triangle (positive counter-clockwise in x right, y up).
    float Winding(int t) const {
        const auto& v = mesh->vertices();
        const auto& tr = mesh->triangles();
        Vec3 a = v[tr[t * 3]], b = v[tr[t * 3 + 1]], c = v[tr[t * 3 + 2]];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    MeshGenerator* mesh = nullptr;
    PolygonCollider2D* collider = nullptr;
};

TEST_F(MeshTest, EachOfTheSixteenConfigurationsGivesItsPointListClockwiseAndClosedOutlines) {
    struct Case {
        int config, vertices, triangles, outlines;
    };
    // Full squares (15) mark their corners as never on an outline, so alone they have none.
    const Case cases[] = {{0, 0, 0, 0},  {1, 3, 1, 1},  {2, 3, 1, 1},  {3, 4, 2, 1}, {4, 3, 1, 1},  {5, 6, 4, 1},
                          {6, 4, 2, 1},  {7, 5, 3, 1},  {8, 3, 1, 1},  {9, 4, 2, 1}, {10, 6, 4, 1}, {11, 5, 3, 1},
                          {12, 4, 2, 1}, {13, 5, 3, 1}, {14, 5, 3, 1}, {15, 4, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("configuration " + std::to_string(c.config));
        const float tl = c.config & 8 ? 1.f : 0.f, tr = c.config & 4 ? 1.f : 0.f, br = c.config & 2 ? 1.f : 0.f,
                    bl = c.config & 1 ? 1.f : 0.f;
        mesh->GenerateMesh(Map(2, 2, {tl, tr, bl, br}), 1);
        EXPECT_EQ(mesh->SquareAt(0, 0).configuration, c.config);
        EXPECT_EQ(static_cast<int>(mesh->vertices().size()), c.vertices);
        EXPECT_EQ(static_cast<int>(mesh->triangles().size()) / 3, c.triangles);
        for (int t = 0; t < c.triangles; ++t) EXPECT_LT(Winding(t), 0) << "triangle " << t;
        ASSERT_EQ(mesh->outlineCount(), c.outlines);
        if (c.outlines == 1) {
            std::vector<int> o = mesh->Outline(0);
            EXPECT_EQ(o.front(), o.back());
            EXPECT_EQ(static_cast<int>(o.size()), c.vertices + 1);  // every vertex once, then the first again
            EXPECT_EQ(collider->pathCount(), 1);
            EXPECT_EQ(static_cast<int>(collider->GetPath(0).size()), c.vertices);
        }
        EXPECT_EQ(static_cast<int>(mesh->wallVertices().size()), 4 * (c.outlines ? c.vertices : 0));
    }
}

TEST_F(MeshTest, ALonePointIsADiamondOfFourTrianglesWithItsVerticesAndOutlineInVisitingOrder) {
    mesh->GenerateMesh(Map(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), 1);
    // Left node 0, the point 1, lower node 2, upper node 3, right node 4.
    const auto& v = mesh->vertices();
    ASSERT_EQ(v.size(), 5u);
    const Vec3 point{0, 0, 0};  // the centre grid point of a 3 x 3 map of unit squares
    EXPECT_EQ(v[1], point);
    const Vec3 expected[] = {{-0.3f, 0, 0}, {0, 0, 0}, {0, -0.3f, 0}, {0, 0.3f, 0}, {0.3f, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(v[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(v[i].y, expected[i].y, 1e-6f) << i;
    }
    EXPECT_EQ(mesh->triangles().size(), 12u);
    // Configurations 4, 2, 8 and 1, in visiting order (x outer, y inner).
    EXPECT_EQ(mesh->SquareAt(0, 0).configuration, 4);
    EXPECT_EQ(mesh->SquareAt(0, 1).configuration, 2);
    EXPECT_EQ(mesh->SquareAt(1, 0).configuration, 8);
    EXPECT_EQ(mesh->SquareAt(1, 1).configuration, 1);
    ASSERT_EQ(mesh->outlineCount(), 1);
    EXPECT_EQ(mesh->Outline(0), (std::vector<int>{0, 2, 4, 3, 0}));
    ASSERT_EQ(collider->pathCount(), 1);
    EXPECT_EQ(collider->GetPath(0).size(), 4u);
}

TEST_F(MeshTest, EdgeNodesSitWhereTheLineBetweenTheFillValuesCrossesTheIsoLevel) {
    struct Case {
        float full, other, fraction;  // of a square from the full end
    };
    const Case cases[] = {{1, 0.4f, 0.5f}, {1, 0, 0.3f}, {0.8f, 0, 0.125f}, {1, 0.69f, (0.7f - 1) / (0.69f - 1)}};
    for (const Case& c : cases) {
        mesh->GenerateMesh(Map(2, 2, {0, 0, c.full, c.other}), 2);  // bottom row: full point, then the other
        // Configuration 1: the bottom-left point is sand, cB lies on the bottom edge.
        const Square sq = mesh->SquareAt(0, 0);
        const Vec3 from = mesh->NodePosition(sq.bottomLeft), node = mesh->NodePosition(sq.centreBottom);
        EXPECT_NEAR(node.x - from.x, 2 * c.fraction, 1e-5f) << c.full << " " << c.other;
    }
}

TEST_F(MeshTest, VerticesAreSharedBetweenNeighbouringSquares) {
    mesh->GenerateMesh(Filled(6, 5), 1);
    std::set<std::pair<float, float>> distinct;
    for (const Vec3& p : mesh->vertices()) distinct.insert({p.x, p.y});
    EXPECT_EQ(distinct.size(), mesh->vertices().size());
    // Inner 4 x 3 points, plus one edge node per edge from the inner block to the border ring.
    EXPECT_EQ(mesh->vertices().size(), 12u + 2 * 4 + 2 * 3);
}

TEST_F(MeshTest, AFreshBlockHasOneOutlineSevenTenthsInsideWithItsCornersCutDiagonally) {
    const int w = 8, h = 6;
    mesh->GenerateMesh(Filled(w, h), 0.5f);
    ASSERT_EQ(mesh->outlineCount(), 1);
    // The outermost grid points stand at +-(W/2 - s/2); sand begins 0.7 of a square inside them.
    const float halfW = w * 0.5f / 2 - 0.25f, halfH = h * 0.5f / 2 - 0.25f;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vec2& p : collider->GetPath(0)) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        // Nothing beyond the last inner point in both directions: the corner
        // squares have one active point, so the corners are cut diagonally.
        EXPECT_FALSE(std::fabs(p.x) > halfW - 0.5f + 1e-4f && std::fabs(p.y) > halfH - 0.5f + 1e-4f)
            << p.x << "," << p.y;
    }
    EXPECT_NEAR(minX, -halfW + 0.35f, 1e-5f);
    EXPECT_NEAR(maxX, halfW - 0.35f, 1e-5f);
    EXPECT_NEAR(minY, -halfH + 0.35f, 1e-5f);
    EXPECT_NEAR(maxY, halfH - 0.35f, 1e-5f);
}

TEST_F(MeshTest, AHoleInsideGivesASecondOutlineAndColliderPathDiagonalTouchesJoin) {
    SandMap holed = Filled(7, 7);
    holed.at(3, 3) = 0;
    mesh->GenerateMesh(holed, 1);
    EXPECT_EQ(mesh->outlineCount(), 2);
    EXPECT_EQ(collider->pathCount(), 2);
    for (const auto& o : mesh->outlines()) EXPECT_EQ(o.front(), o.back());

    // Two blocks that touch only at one grid point (configurations 5 and 10) are one piece.
    mesh->GenerateMesh(Map(6, 6,
                           {0, 0, 0, 0, 0, 0,  //
                            0, 1, 1, 0, 0, 0,  //
                            0, 1, 1, 0, 0, 0,  //
                            0, 0, 0, 1, 1, 0,  //
                            0, 0, 0, 1, 1, 0,  //
                            0, 0, 0, 0, 0, 0}),
                       1);
    EXPECT_EQ(mesh->outlineCount(), 1);
}

TEST_F(MeshTest, AnEmptyMapYieldsNothingAndClearsTheColliderAndWalls) {
    mesh->GenerateMesh(Filled(5, 5), 1);
    ASSERT_EQ(collider->pathCount(), 1);
    SandMap empty;
    empty.Resize(5, 5);
    mesh->GenerateMesh(empty, 1);
    EXPECT_TRUE(mesh->vertices().empty());
    EXPECT_TRUE(mesh->triangles().empty());
    EXPECT_EQ(mesh->outlineCount(), 0);
    EXPECT_EQ(collider->pathCount(), 0);
    EXPECT_TRUE(mesh->wallVertices().empty());
    EXPECT_EQ(mesh->wallMesh()->vertexCount(), 0);
}

TEST_F(MeshTest, WallsAreOneQuadPerOutlineSegmentReachingWallHeightAwayFromTheCamera) {
    mesh->wallHeight = 0.5f;
    mesh->GenerateMesh(Filled(6, 6), 1);
    const std::vector<int> o = mesh->Outline(0);
    const int segments = static_cast<int>(o.size()) - 1;
    ASSERT_EQ(static_cast<int>(mesh->wallVertices().size()), 4 * segments);
    ASSERT_EQ(static_cast<int>(mesh->wallTriangles().size()), 6 * segments);
    for (int i = 0; i < segments; ++i) {
        const Vec3 L = mesh->vertices()[o[i]], R = mesh->vertices()[o[i + 1]];
        EXPECT_EQ(mesh->wallVertices()[4 * i], L);
        EXPECT_EQ(mesh->wallVertices()[4 * i + 1], R);
        EXPECT_EQ(mesh->wallVertices()[4 * i + 2], L + Vec3(0, 0, 0.5f));
        EXPECT_EQ(mesh->wallVertices()[4 * i + 3], R + Vec3(0, 0, 0.5f));
        EXPECT_EQ(collider->GetPath(0)[i], Vec2(L.x, L.y));
    }
    const std::vector<int> quad(mesh->wallTriangles().begin(), mesh->wallTriangles().begin() + 6);
    EXPECT_EQ(quad, (std::vector<int>{0, 2, 3, 3, 1, 0}));
}

}  // namespace
}  // namespace sandsmash
