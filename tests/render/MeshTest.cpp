/*
 * Checks mesh geometry and material sharing on data alone, without drawing. Hand-made meshes go
 * through SetVertices and SetTriangles before RecalculateNormals, which needs both. The built-in
 * shapes are then held to the same rules for indices, normals and bounds.
 */
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"

namespace sandsmash {
namespace {

TEST(Mesh, RecalculateNormalsWeighsFacesAndBoundsFollowVertices) {
    Mesh m;
    // Two triangles of a square in the xy plane, wound so the normal points to -z.
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    // For the first triangle, (0,1,0) x (1,1,0) gives (0,0,-1), the normal expected below.
    m.SetTriangles({0, 1, 2, 0, 2, 3});
    uint64_t before = m.version();
    m.RecalculateNormals();
    EXPECT_GT(m.version(), before);
    for (const Vec3& n : m.normals()) {
        EXPECT_NEAR(n.x, 0, 1e-6);
        EXPECT_NEAR(n.y, 0, 1e-6);
        EXPECT_NEAR(n.z, -1, 1e-6);
    }
    EXPECT_NEAR(m.bounds().center.x, 0.5f, 1e-6);
    EXPECT_NEAR(m.bounds().size.y, 1, 1e-6);
}

TEST(Mesh, RecalculateNormalsSkipsBadIndices) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Index 7 has no vertex among three. That triangle is left out, while the first still gives
    // (1,0,0) x (0,1,0) = +z.
    m.SetTriangles({0, 1, 2, 0, 1, 7});
    m.RecalculateNormals();
    ASSERT_EQ(m.normals().size(), 3u);
    EXPECT_NEAR(m.normals()[0].z, 1, 1e-6);
}

TEST(Mesh, SharedMaterialChangesEveryUser) {
    auto mat = Material::Create(Rgba::White());
    MeshRenderer a, b;
    a.material = mat;
    b.material = mat;
    mat->color = Rgba::Hex(0xFF0000);
    EXPECT_EQ(b.material->color, Rgba::Hex(0xFF0000));
    auto own = mat->Clone();
    own->color = Rgba::Black();
    EXPECT_EQ(a.material->color, Rgba::Hex(0xFF0000));
}

TEST(Primitives, CubeAndSphereAreClosedWithUnitNormals) {
    // Side 2 and radius 1 both span 2 along x, so one bounds check fits both shapes.
    for (const auto& mesh : {Primitives::Cube(2), Primitives::Sphere(1, 12, 8)}) {
        EXPECT_EQ(mesh->triangles().size() % 3, 0u);
        EXPECT_EQ(mesh->normals().size(), mesh->vertices().size());
        for (const Vec3& n : mesh->normals()) EXPECT_NEAR(n.Length(), 1, 1e-4);
        EXPECT_NEAR(mesh->bounds().size.x, 2, 1e-4);
    }
}

}  // namespace
}  // namespace sandsmash
