/*
 * Holds mesh data on the CPU, derives its normals and bounds, and places those bounds in the world
 * for rendering. Each setter replaces a whole array and raises the version, which marks the mesh
 * as changed. The arrays are not checked against each other, so they may disagree while a mesh is
 * being built; of the derived data, only the bounds follow new vertices by themselves.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

namespace sandsmash {

void Mesh::SetVertices(std::vector<Vec3> v) {
    vertices_ = std::move(v);
    RecalculateBounds();
    ++version_;
}
void Mesh::SetNormals(std::vector<Vec3> n) {
    normals_ = std::move(n);
    ++version_;
}
void Mesh::SetUVs(std::vector<Vec2> uv) {
    uv_ = std::move(uv);
    ++version_;
}
void Mesh::SetColors(std::vector<Rgba> c) {
    colors_ = std::move(c);
    ++version_;
}
void Mesh::SetTriangles(std::vector<int> indices) {
    triangles_ = std::move(indices);
    ++version_;
}
void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    triangles_.clear();
    bounds_ = {};
    ++version_;
}

void Mesh::RecalculateNormals() {
    std::vector<Vec3> n(vertices_.size());
    int count = static_cast<int>(vertices_.size());
    // One or two leftover indices at the end are ignored.
    for (size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        int a = triangles_[t], b = triangles_[t + 1], c = triangles_[t + 2];
        // SetTriangles accepts any index, so triangles pointing outside the vertices are skipped
        // here.
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
        // The cross product's length is twice the area: larger faces weigh more.
        Vec3 face = Vec3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        // Faces sharing a vertex add up to one smooth normal; a hard edge needs separate vertices.
        n[a] += face;
        n[b] += face;
        n[c] += face;
    }
    for (auto& v : n) v = v.Normalized();
    normals_ = std::move(n);
    ++version_;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vec3 lo = vertices_[0], hi = vertices_[0];
    for (const Vec3& v : vertices_) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // Stored as centre and full size: x from 1 to 5 gives centre 3 and size 4.
    bounds_ = {(lo + hi) * 0.5f, hi - lo};
}

std::shared_ptr<Material> Material::Create(Rgba color, Shading shading) {
    auto m = std::make_shared<Material>();
    m->color = color;
    m->shading = shading;
    return m;
}

Bounds MeshRenderer::bounds() const {
    auto* mf = gameObject()->GetComponent<MeshFilter>();
    if (!mf || !mf->mesh) return {transform().position(), {}};
    const Bounds& local = mf->mesh->bounds();
    Mat4 m = transform().localToWorldMatrix();
    // Starts inside out, so the first corner replaces both ends.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 8; ++k) {
        // The bits of k pick min or max per axis: k = 5 takes max x, min y, max z. All eight
        // corners are needed because rotation can make any of them the extreme, and the resulting
        // box may be looser than the mesh.
        Vec3 corner{k & 1 ? local.max().x : local.min().x, k & 2 ? local.max().y : local.min().y,
                    k & 4 ? local.max().z : local.min().z};
        Vec3 w = m.MultiplyPoint(corner);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return {(lo + hi) * 0.5f, hi - lo};
}

void MeshRenderer::DumpFields(nlohmann::json& out) const {
    if (material) out["color"] = {material->color.r, material->color.g, material->color.b, material->color.a};
}

Light* Light::main() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    Light* found = nullptr;
    e->ForEachObject([&](GameObject& go) {
        // The visit cannot be cut short from here, so once a light is found the remaining objects
        // are passed over.
        if (found || !go.activeInHierarchy()) return;
        if (auto* l = go.GetComponent<Light>(); l && l->enabled()) found = l;
    });
    return found;
}

}  // namespace sandsmash
