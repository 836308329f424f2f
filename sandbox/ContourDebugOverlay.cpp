/*
 * Shows the first point group of a contour component as flat quads in a single mesh on the
 * overlay's own object. Awake prepares the mesh and a disabled renderer; LateUpdate then reads the
 * toggle key, settles visibility and calls Rebuild when the source's run count differs from the
 * one last built. The mesh work thus follows contour runs, not rendered frames.
 */
#include "sandbox/ContourDebugOverlay.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "sandbox/CreateParticleCollider.h"

namespace sandsmash {

void ContourDebugOverlay::Awake() {
    show = show || showAtStart;
    mesh_ = std::make_shared<Mesh>();
    mesh_->name = "Contours";
    gameObject()->AddComponent<MeshFilter>()->mesh = mesh_;
    auto* r = gameObject()->AddComponent<MeshRenderer>();
    auto material = Material::Create(color, Material::Shading::Unlit);
    material->blend = Material::Blend::Transparent;
    r->material = material;
    r->sortingOrder = sortingOrder;
    r->SetEnabled(false);
    renderer_ = r;
}

void ContourDebugOverlay::LateUpdate() {
    if (Input::GetKeyDown(toggleKey)) show = !show;
    const CreateParticleCollider* source = contours.Get();
    const bool visible = show && source && source->isActiveAndEnabled() && !source->pointOutputs.empty();
    MeshRenderer* r = renderer_.Get();
    if (!r) return;
    if (!visible) {
        if (r->enabled()) r->SetEnabled(false);
        segments_ = 0;
        // Run counts start at 0 and grow, so -1 matches none of them and the next visible frame
        // rebuilds the mesh.
        builtRun_ = -1;
        return;
    }
    if (!r->enabled()) r->SetEnabled(true);
    if (source->runCount() != builtRun_) {
        Rebuild(source->pointOutputs.front().points);
        builtRun_ = source->runCount();
    }
}

void ContourDebugOverlay::Rebuild(const std::vector<Vec2>& points) {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    const size_t n = points.size() / 2;
    vertices.reserve(n * 4);
    triangles.reserve(n * 6);
    const float half = lineWidth * 0.5f;
    // The i + 1 bound leaves out an unpaired last point.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const Vec2 a = points[i], b = points[i + 1];
        Vec2 d = (b - a).Normalized();
        // A segment without a direction is laid along x, so it still shows as a square lineWidth
        // across.
        if (d.x == 0 && d.y == 0) d = {1, 0};
        // Ends reach half a width past the points so neighbouring segments join.
        const Vec2 side{-d.y * half, d.x * half};
        const Vec2 p = a - d * half, q = b + d * half;
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({p + side, 0});
        vertices.push_back({p - side, 0});
        vertices.push_back({q - side, 0});
        vertices.push_back({q + side, 0});
        // Two triangles share the diagonal from p + side to q - side.
        for (int k : {0, 1, 2, 0, 2, 3}) triangles.push_back(base + k);
    }
    segments_ = static_cast<int>(n);
    mesh_->Clear();
    mesh_->SetVertices(std::move(vertices));
    mesh_->SetTriangles(std::move(triangles));
}

void ContourDebugOverlay::DumpFields(nlohmann::json& out) const {
    out["show"] = show;
    out["segments"] = segments_;
}

}  // namespace sandsmash
