// A strip through world points, facing the camera, with a width that runs from
// startWidth to endWidth and a colour from startColor to endColor. Its material's
// texture scale and offset apply along (u) and across (v) the strip, so a beam
// scrolls by animating mainTextureOffset.
#pragma once

#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace sandsmash {

class LineRenderer : public Component {
public:
    enum class TextureMode { Stretch, Tile };  // Tile: u counts world units

    std::vector<Vec3> positions;
    bool useWorldSpace = true;   // false: positions are in the object's local space
    float startWidth = 0.1f, endWidth = 0.1f;
    float widthMultiplier = 1;
    Rgba startColor = Rgba::White(), endColor = Rgba::White();
    std::shared_ptr<Material> material;  // unlit look; null draws flat colour
    TextureMode textureMode = TextureMode::Stretch;
    int sortingOrder = 0;

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n > 0 ? n : 0); }
    void SetPosition(int index, Vec3 p);
    Vec3 GetPosition(int index) const;
    void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
    // The points in world space.
    std::vector<Vec3> WorldPositions() const;

    const char* TypeName() const override { return "LineRenderer"; }
    void DumpFields(nlohmann::json& out) const override;
};

}  // namespace sandsmash
