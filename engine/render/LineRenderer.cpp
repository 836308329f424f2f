/*
 * Gives bounds-checked access to the line's points and converts them to world space; a bad index
 * is ignored on writing and reads as a default Vec3.
 */
#include "engine/render/LineRenderer.h"

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"

namespace sandsmash {

void LineRenderer::SetPosition(int index, Vec3 p) {
    if (index >= 0 && index < positionCount()) positions[index] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? positions[index] : Vec3{};
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return positions;
    std::vector<Vec3> out;
    out.reserve(positions.size());
    // Fetched once, since all the points share the object's one transform.
    Mat4 m = transform().localToWorldMatrix();
    for (const Vec3& p : positions) out.push_back(m.MultiplyPoint(p));
    return out;
}

void LineRenderer::DumpFields(nlohmann::json& out) const { out["positionCount"] = positionCount(); }

}  // namespace sandsmash
