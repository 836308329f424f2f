/*
 * Turns each quad into four vertices and six indices in shared arrays, and records which run of
 * indices uses which image.
 */
#include "engine/render/UiBatch.h"

namespace sandsmash {

void UiBatch::AddQuad(const UiQuad& q, const std::shared_ptr<Image>& image) {
    // Only the last command can grow: images A, A, B, A make three commands, which keeps the quads
    // in the order they were added.
    if (commands.empty() || commands.back().image != image)
        commands.push_back({image, static_cast<uint32_t>(indices.size()), 0});
    auto base = static_cast<uint32_t>(vertices.size());
    const Vec2 uv[4] = {{q.uvMin.x, q.uvMin.y}, {q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMax.y},
                        {q.uvMax.x, q.uvMin.y}};
    const Vec2 e = q.extent;
    // Without a half size the quad's extent serves as the shape's.
    const Vec2 half = (q.halfSize.x > 0 || q.halfSize.y > 0) ? q.halfSize : e;
    const Vec2 local[4] = {{-e.x, -e.y}, {-e.x, e.y}, {e.x, e.y}, {e.x, -e.y}};
    Rgba8 c = Rgba8::From(q.color);
    // Origin and direction share one float: origin 2 clockwise is 5.
    float origin = static_cast<float>(q.fillOrigin * 2 + (q.fillClockwise ? 1 : 0));
    for (int i = 0; i < 4; ++i) {
        vertices.push_back({q.corners[i].x, q.corners[i].y, uv[i].x, uv[i].y, c, local[i].x, local[i].y,
                            half.x, half.y, q.radius, q.ring, q.softness,
                            static_cast<float>(q.fillMethod), q.fillAmount, origin});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    commands.back().indexCount += 6;
}

}  // namespace sandsmash
