// Draws a sprite at its object's transform. Lower sortingOrder draws first.
#pragma once

#include <memory>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/render/Image.h"

namespace sandsmash {

class SpriteRenderer : public Component {
public:
    std::shared_ptr<Sprite> sprite;
    Rgba color = Rgba::White();
    int sortingOrder = 0;
    bool flipX = false, flipY = false;

    // World-space bounds size of the sprite at the object's scale.
    Vec2 boundsSize() const;
};

}  // namespace sandsmash
