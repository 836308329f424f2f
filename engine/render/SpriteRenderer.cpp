/*
 * Sizes a sprite in the world: its own bounds times the object's scale, with rotation playing no
 * part.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/core/GameObject.h"

namespace sandsmash {

Vec2 SpriteRenderer::boundsSize() const {
    if (!sprite) return {};
    Vec2 local = sprite->boundsSize();
    Vec3 s = transform().lossyScale();
    return {local.x * s.x, local.y * s.y};
}

}  // namespace sandsmash
