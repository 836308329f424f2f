// Geometry of the user interface for one frame, in screen pixels (origin
// bottom-left): the UI module fills it on the CPU, the renderer draws it in
// order on top of the world. Each vertex carries the shape of its quad so one
// shader draws rounded rectangles, rings, soft shadows, fills and textures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/render/Image.h"

namespace sandsmash {

struct UiVertex {
    float x, y;        // screen pixels
    float u, v;        // texture coordinates
    Rgba8 color;
    float lx, ly;      // position in the quad's own frame, pixels from its centre
    float halfW, halfH, radius, ring;      // shape, pixels; ring 0 = filled
    float softness, fillMethod, fillAmount, fillOrigin;  // edge blur px; fill (0 = none)
};

// How much of the quad a fill keeps (see ui::Image): 1 horizontal, 2 vertical, 3 radial.
// fillOrigin packs origin * 2 + (clockwise ? 1 : 0).

struct UiDrawCommand {
    std::shared_ptr<Image> image;  // null: plain colour
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct UiQuad {
    Vec2 corners[4];     // screen pixels: bottom-left, top-left, top-right, bottom-right
    Vec2 uvMin{0, 0}, uvMax{1, 1};
    Rgba color = Rgba::White();
    Vec2 extent;         // half size of the quad in its own frame, pixels
    Vec2 halfSize;       // half size of the rounded shape drawn in it (0: the extent)
    float radius = 0, ring = 0, softness = 1.0f;
    int fillMethod = 0, fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
};

class UiBatch {
public:
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;

    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
    void AddQuad(const UiQuad& q, const std::shared_ptr<Image>& image);
};

}  // namespace sandsmash
