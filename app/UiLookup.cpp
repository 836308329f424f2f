/*
 * Searches the live objects for a named UI element, and scales and flips screen points into CSS
 * pixels.
 */
#include "app/UiLookup.h"

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"

namespace sandsmash {

GameObject* FindUiElement(Engine& engine, const std::string& name) {
    GameObject* found = nullptr;
    engine.ForEachObject([&](GameObject& go) {
        // The walk runs on after a match, so later objects must not replace it.
        if (found || go.name != name || !go.activeInHierarchy()) return;
        auto* rt = go.GetComponent<ui::RectTransform>();
        if (rt && rt->canvas()) found = &go;
    });
    return found;
}

Vec2 ScreenToCanvasCss(Vec2 screen, Vec2 buffer, Vec2 css) {
    const float sx = buffer.x > 0 ? css.x / buffer.x : 1;
    const float sy = buffer.y > 0 ? css.y / buffer.y : 1;
    // A 1080x1920 buffer shown at 540x960 turns (200, 1820) into (100, 50).
    return {screen.x * sx, (buffer.y - screen.y) * sy};
}

}  // namespace sandsmash
