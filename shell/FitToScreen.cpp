/*
 * Scales width and height separately until the sprite fills the camera's view, so its proportions
 * may change; with a piece missing it only warns.
 */
#include "shell/FitToScreen.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"

namespace sandsmash {

void FitToScreen::Start() {
    auto* renderer = GetComponent<SpriteRenderer>();
    Camera* camera = Camera::main();
    if (!renderer || !renderer->sprite || !camera || Screen::height() <= 0) {
        Log::Warning("FitToScreen on %s needs a sprite renderer with a sprite and a main camera",
                     gameObject()->name.c_str());
        return;
    }
    // orthographicSize is half the view's height: 5 on a 1080 by 1920 screen gives h = 10 and w =
    // 5.625.
    float h = 2 * camera->orthographicSize;
    float w = h / static_cast<float>(Screen::height()) * static_cast<float>(Screen::width());
    Vec2 bounds = renderer->sprite->boundsSize();
    // A sprite without extent would divide by zero below.
    if (bounds.x <= 0 || bounds.y <= 0) return;
    transform().localScale = {w / bounds.x, h / bounds.y, 1};
}

}  // namespace sandsmash
