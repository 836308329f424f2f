// Piece meshes: flat faces (every triangle's vertices carry its own normal),
// surface and cut colours kept apart, and facade coordinates on the window grid.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fracture/PieceMesh.h"

namespace sandsmash::fracture {
namespace {

TEST(PieceMeshTest, FlatFacesColouredBySurfaceAndCut) {
    const ConvexPart box({-2, 0, -2}, {2, 6, 2});
    FractureSettings s;
    s.pieceCount = 12;
    RandomSource random(5);
    const auto pieces = Fracture({&box, 1}, s, random);
    SurfaceLook look;
    look.facade = Rgba::Hex(0xE0C080);
    look.roof = Rgba::Hex(0x505060);
    look.inner = Rgba::Hex(0x606060);
    look.bottom = Rgba::Hex(0x303030);
    int outerWalls = 0, cuts = 0;
    for (const ConvexPiece& p : pieces) {
        const auto mesh = BuildPieceMesh(p, box, look, p.centroid);
        const auto& v = mesh->vertices();
        const auto& n = mesh->normals();
        const auto& c = mesh->colors();
        const auto& t = mesh->triangles();
        ASSERT_EQ(n.size(), v.size());
        ASSERT_EQ(c.size(), v.size());
        ASSERT_EQ(mesh->uv().size(), v.size());
        ASSERT_EQ(t.size() % 3, 0u);
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vec3 a = v[t[i]], b = v[t[i + 1]], d = v[t[i + 2]];
            Vec3 face = Vec3::Cross(b - a, d - a);
            if (face.Length() < 1e-6f) continue;
            face = face / face.Length();
            for (int k = 0; k < 3; ++k) {
                // Wound counter-clockwise from outside, so the cross product is the normal.
                EXPECT_GT(Vec3::Dot(face, n[t[i + k]]), 0.999f);
                EXPECT_EQ(c[t[i + k]], c[t[i]]);
            }
        }
        // Vertices are around the centroid now.
        Vec3 mean{};
        for (const Vec3& q : v) mean += q;
        EXPECT_LT((mean / float(v.size())).Length(), 3.0f);
        for (const PieceFace& f : p.faces) {
            if (!f.outer) ++cuts;
            else if (std::abs(f.normal.y) < 0.5f) ++outerWalls;
        }
        for (size_t i = 0; i < v.size(); ++i) {
            if (std::abs(n[i].y) > 0.99f && c[i] == look.roof) {
                EXPECT_GT(v[i].y + p.centroid.y, 5.99f);
            }
            if (c[i] == look.bottom) {
                EXPECT_LT(v[i].y + p.centroid.y, 0.01f);
            }
            if (c[i] == look.inner || c[i] == look.roof) {
                EXPECT_EQ(mesh->uv()[i], look.plainUv);
            }
        }
    }
    EXPECT_GT(outerWalls, 0);
    EXPECT_GT(cuts, 0);
}

TEST(PieceMeshTest, FacadeCoordinatesFollowTheWindowGridOfTheFrame) {
    // The unbroken box: on the +z wall u runs along +x from the frame's left edge.
    ConvexPart box({-3, 0, -1}, {3, 8, 1});
    SurfaceLook look;
    look.bay = 1.5f;
    look.storey = 2;
    look.tiles = {4, 2};
    ConvexPiece whole;
    ASSERT_TRUE(PartPolytope(box, whole));
    const auto mesh = BuildPieceMesh(whole, box, look, {});
    bool sawFront = false;
    for (size_t i = 0; i < mesh->vertices().size(); ++i) {
        const Vec3 p = mesh->vertices()[i];
        const Vec3 n = mesh->normals()[i];
        if (n.z < 0.99f) continue;
        sawFront = true;
        const Vec2 uv = mesh->uv()[i];
        EXPECT_NEAR(uv.x, (p.x + 3) / 1.5f / 4, 1e-4f);
        EXPECT_NEAR(uv.y, p.y / 2 / 2, 1e-4f);
    }
    EXPECT_TRUE(sawFront);
}

}  // namespace
}  // namespace sandsmash::fracture
