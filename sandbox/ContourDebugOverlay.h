// The contour debug overlay: draws the segments of the first group of a
// CreateParticleCollider as green lines over the sandbox, our stand-in for the
// editor's debug view. Off until the toggle key (C) or the program's
// --contours flag (ContourDebugOverlay::showAtStart) turns it on; shows
// nothing while the contour component is inactive or disabled. The segments
// are world points (x, y, 0), rebuilt into one mesh after each contour run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/input/Input.h"

namespace sandsmash {

class CreateParticleCollider;
class Mesh;
class MeshRenderer;

class ContourDebugOverlay : public Component {
public:
    // Set by the program's command line before the scene is built.
    static inline bool showAtStart = false;

    Handle<CreateParticleCollider> contours;
    bool show = false;
    KeyCode toggleKey = KeyCode::C;
    float lineWidth = 0.45f;  // world units
    Rgba color{0, 1, 0, 1};
    int sortingOrder = 50;    // above the grid's sprite

    void Awake() override;
    void LateUpdate() override;

    // Segments in the mesh now (0 while hidden).
    int segmentCount() const { return segments_; }

    const char* TypeName() const override { return "ContourDebugOverlay"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Rebuild(const std::vector<Vec2>& points);
    std::shared_ptr<Mesh> mesh_;
    Handle<MeshRenderer> renderer_;
    int64_t builtRun_ = -1;
    int segments_ = 0;
};

}  // namespace sandsmash
