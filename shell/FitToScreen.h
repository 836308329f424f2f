// Stretches the sprite of its object's SpriteRenderer over the main camera's
// orthographic view, once before the first frame (later changes of the screen
// or camera size are not followed).
#pragma once

#include "engine/core/Component.h"

namespace sandsmash {

class FitToScreen : public Component {
public:
    void Start() override;
};

}  // namespace sandsmash
