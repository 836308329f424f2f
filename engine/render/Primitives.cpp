/*
 * Builds simple meshes by gathering corners into a Builder and handing its lists to a new Mesh.
 * Flat faces go through QuadFace; round surfaces add their vertices and triangle indices
 * themselves. Corners are repeated where neighbouring faces need different normals or uvs, which
 * keeps edges sharp. Angles run from +x toward +z around the y axis, and segment counts too small
 * to form the shape are raised.
 */
#include "engine/render/Primitives.h"

#include <cmath>

namespace sandsmash::Primitives {

namespace {
constexpr float kPi = 3.14159265358979f;

struct Builder {
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<int> t;
    // Appends to all three vertex lists together, so they stay the same length, and returns the
    // index that triangles refer to.
    int Add(Vec3 p, Vec3 normal, Vec2 tex) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(tex);
        return static_cast<int>(v.size()) - 1;
    }
    // A quad a-b-c-d (counter-clockwise seen from its front).
    void QuadFace(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) {
        // The four corners are new vertices, with uvs from (0, 0) at a to (1, 1) at c, and the
        // quad splits along a-c.
        int i0 = Add(a, normal, {0, 0}), i1 = Add(b, normal, {1, 0}), i2 = Add(c, normal, {1, 1}),
            i3 = Add(d, normal, {0, 1});
        t.insert(t.end(), {i0, i1, i2, i0, i2, i3});
    }
    // Moves the lists out, so a Builder is good for one mesh.
    std::shared_ptr<Mesh> Build(const char* name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetUVs(std::move(uv));
        m->SetTriangles(std::move(t));
        return m;
    }
};
}  // namespace

std::shared_ptr<Mesh> Quad(float w, float h) {
    Builder b;
    float x = w / 2, y = h / 2;
    b.QuadFace({-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}, {0, 0, -1});
    return b.Build("Quad");
}

std::shared_ptr<Mesh> Cube(float size) {
    Builder b;
    float s = size / 2;
    b.QuadFace({-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {0, 0, -1});  // front (-z)
    b.QuadFace({s, -s, s}, {-s, -s, s}, {-s, s, s}, {s, s, s}, {0, 0, 1});      // back
    b.QuadFace({-s, -s, s}, {-s, -s, -s}, {-s, s, -s}, {-s, s, s}, {-1, 0, 0});  // left
    b.QuadFace({s, -s, -s}, {s, -s, s}, {s, s, s}, {s, s, -s}, {1, 0, 0});      // right
    b.QuadFace({-s, s, -s}, {s, s, -s}, {s, s, s}, {-s, s, s}, {0, 1, 0});      // top
    b.QuadFace({-s, -s, s}, {s, -s, s}, {s, -s, -s}, {-s, -s, -s}, {0, -1, 0});  // bottom
    return b.Build("Cube");
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
    Builder b;
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    // One row and one column more than there are bands: the last column repeats the first position
    // with u = 1, so the texture does not run backwards across the seam. 32 segments and 16 rings
    // give 33 * 17 = 561 vertices.
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * r / rings;  // 0 at the top
        for (int s = 0; s <= segments; ++s) {
            float th = 2 * kPi * s / segments;
            Vec3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
            b.Add(n * radius, n, {float(s) / segments, 1 - float(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a is the vertex at this row and column, c the one in the row below. With 32
            // segments, r = 1 and s = 2 give a = 35 and c = 68. At the poles one triangle of each
            // pair has no area.
            int a = r * (segments + 1) + s, c = a + segments + 1;
            b.t.insert(b.t.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    return b.Build("Sphere");
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
    Builder b;
    segments = std::max(3, segments);
    float h = height / 2;
    for (int s = 0; s < segments; ++s) {
        float a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
        Vec3 p0{std::cos(a0) * radius, 0, std::sin(a0) * radius}, p1{std::cos(a1) * radius, 0, std::sin(a1) * radius};
        // p0 and p1 have y = 0, so their directions are the outward wall normals; the neighbouring
        // segment uses the same ones, which shades the wall as round.
        Vec3 n0 = p0.Normalized(), n1 = p1.Normalized();
        int i0 = b.Add(p0 + Vec3{0, -h, 0}, n0, {float(s) / segments, 0});
        int i1 = b.Add(p1 + Vec3{0, -h, 0}, n1, {float(s + 1) / segments, 0});
        int i2 = b.Add(p1 + Vec3{0, h, 0}, n1, {float(s + 1) / segments, 1});
        int i3 = b.Add(p0 + Vec3{0, h, 0}, n0, {float(s) / segments, 1});
        b.t.insert(b.t.end(), {i0, i1, i2, i0, i2, i3});
        // The caps need vertices of their own, as their normals point up or down and not outward.
        int ct = b.Add({0, h, 0}, {0, 1, 0}, {0.5f, 0.5f});
        int t0 = b.Add(p0 + Vec3{0, h, 0}, {0, 1, 0}, {0, 0});
        int t1 = b.Add(p1 + Vec3{0, h, 0}, {0, 1, 0}, {1, 0});
        b.t.insert(b.t.end(), {ct, t1, t0});
        int cb = b.Add({0, -h, 0}, {0, -1, 0}, {0.5f, 0.5f});
        int b0 = b.Add(p0 + Vec3{0, -h, 0}, {0, -1, 0}, {0, 0});
        int b1 = b.Add(p1 + Vec3{0, -h, 0}, {0, -1, 0}, {1, 0});
        b.t.insert(b.t.end(), {cb, b0, b1});
    }
    return b.Build("Cylinder");
}

std::shared_ptr<Mesh> RingSector(float ri, float ro, float height, float startDeg, float endDeg, int segments) {
    Builder b;
    segments = std::max(1, segments);
    float h = height / 2;
    float a0 = startDeg * kPi / 180, a1 = endDeg * kPi / 180;
    auto at = [](float a, float r, float y) { return Vec3{std::cos(a) * r, y, std::sin(a) * r}; };
    for (int s = 0; s < segments; ++s) {
        float t0 = a0 + (a1 - a0) * s / segments, t1 = a0 + (a1 - a0) * (s + 1) / segments;
        Vec3 no0{std::cos(t0), 0, std::sin(t0)}, no1{std::cos(t1), 0, std::sin(t1)};
        // Outer wall, inner wall, top, bottom.
        int o0 = b.Add(at(t0, ro, -h), no0, {0, 0}), o1 = b.Add(at(t1, ro, -h), no1, {1, 0});
        int o2 = b.Add(at(t1, ro, h), no1, {1, 1}), o3 = b.Add(at(t0, ro, h), no0, {0, 1});
        b.t.insert(b.t.end(), {o0, o2, o1, o0, o3, o2});
        int n0 = b.Add(at(t0, ri, -h), no0 * -1, {0, 0}), n1 = b.Add(at(t1, ri, -h), no1 * -1, {1, 0});
        int n2 = b.Add(at(t1, ri, h), no1 * -1, {1, 1}), n3 = b.Add(at(t0, ri, h), no0 * -1, {0, 1});
        b.t.insert(b.t.end(), {n0, n1, n2, n0, n2, n3});
        b.QuadFace(at(t0, ri, h), at(t0, ro, h), at(t1, ro, h), at(t1, ri, h), {0, 1, 0});
        b.QuadFace(at(t1, ri, -h), at(t1, ro, -h), at(t0, ro, -h), at(t0, ri, -h), {0, -1, 0});
    }
    // End caps.
    Vec3 c0{std::sin(a0), 0, -std::cos(a0)}, c1{-std::sin(a1), 0, std::cos(a1)};
    // c0 points against the sweep and c1 along it: for a start of 0 degrees c0 is (0, 0, -1), away
    // from a slice that grows toward +z. The caps are added for a full 360 degrees too.
    b.QuadFace(at(a0, ri, -h), at(a0, ro, -h), at(a0, ro, h), at(a0, ri, h), c0);
    b.QuadFace(at(a1, ro, -h), at(a1, ri, -h), at(a1, ri, h), at(a1, ro, h), c1);
    return b.Build("RingSector");
}

}  // namespace sandsmash::Primitives
