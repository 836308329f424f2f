/*
 * Looks up and measures UI elements by walking the engine's objects and keeping those that are
 * active and laid out under a canvas. Results are in screen pixels with the origin at the bottom
 * left, and ScreenToCanvasCss converts a point to page coordinates. The measuring pass asks the
 * current event system what lies on top, so it judges controls by what a press would reach.
 */
#include "app/UiLookup.h"

#include <algorithm>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace sandsmash {

GameObject* FindUiElement(Engine& engine, const std::string& name) {
    GameObject* found = nullptr;
    engine.ForEachObject([&](GameObject& go) {
        // The walk isn't stopped early, so once a match is found this test skips the remaining
        // objects and the first one wins.
        if (found || go.name != name || !go.activeInHierarchy()) return;
        auto* rt = go.GetComponent<ui::RectTransform>();
        if (rt && rt->canvas()) found = &go;
    });
    return found;
}

// Scales each axis and flips y. With a 1080x2340 buffer in a 360x780 box, the point (540, 1890)
// becomes (180, 150), as (2340 - 1890) / 3 = 150. An empty buffer uses a scale of 1 to avoid
// dividing by zero.
Vec2 ScreenToCanvasCss(Vec2 screen, Vec2 buffer, Vec2 css) {
    const float sx = buffer.x > 0 ? css.x / buffer.x : 1;
    const float sy = buffer.y > 0 ? css.y / buffer.y : 1;
    return {screen.x * sx, (buffer.y - screen.y) * sy};
}

namespace {
// Starts at the parent, so an object isn't its own ancestor; MeasureUi tests equality separately.
bool IsAncestor(const GameObject* a, const GameObject* b) {
    for (const GameObject* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}
}  // namespace

UiMinimums MeasureUi(Engine& engine) {
    UiMinimums out;
    const RectF screen{0, 0, float(Screen::width()), float(Screen::height())};
    std::vector<ui::RaycastResult> hits;
    engine.ForEachObject([&](GameObject& go) {
        if (!go.activeInHierarchy()) return;
        if (const auto* s = go.GetComponent<ui::Selectable>(); s && s->enabled()) {
            const auto* rect = go.GetComponent<ui::RectTransform>();
            if (rect && rect->canvas()) {
                ui::PointerEventData at;
                at.position = rect->ScreenCenter();
                hits.clear();
                ui::EventSystem::current().RaycastAll(at, hits);
                // A hit on a child, such as a button's label, counts for the control, while an
                // unrelated element on top rules it out.
                if (!hits.empty() && hits[0].gameObject &&
                    (hits[0].gameObject == &go || IsAncestor(&go, hits[0].gameObject))) {
                    const RectF r = rect->ScreenRect();
                    // The first control seeds the minimum, then shorter sides are compared: 38x200
                    // replaces 120x40. Ties keep the earlier one.
                    if (out.controls++ == 0 || std::min(r.width, r.height) < std::min(out.controlWidth, out.controlHeight)) {
                        out.control = go.name;
                        out.controlWidth = r.width;
                        out.controlHeight = r.height;
                    }
                }
            }
        }
        auto* text = go.GetComponent<ui::Text>();
        // Returning here is fine for controls without text, because they were measured above.
        if (!text || !text->enabled() || text->text.empty()) return;
        const ui::Canvas* canvas = text->rect().canvas();
        if (!canvas || !canvas->enabled() || text->DrawColor(ui::GroupAlpha(go)).a < 0.05f) return;
        const RectF r = text->rect().ScreenRect();
        // Drops text wholly outside the screen; partly visible text still counts.
        if (r.x >= screen.width || r.y >= screen.height || r.x + r.width <= 0 || r.y + r.height <= 0) return;
        const float scale = canvas->scaleFactor();
        // The second factor is the scaling beyond the canvas's own: an axis scale of 3 on a canvas
        // scale of 2 enlarges the text by 1.5.
        const float drawn = text->DrawnPixelSize(scale, text->rect().rect()) *
                            (text->rect().localToScreen().AxisScale().y / scale);
        if (out.texts++ == 0 || drawn < out.textPixels) {
            out.text = go.name + " \"" + text->text + "\"";
            out.textPixels = drawn;
        }
    });
    return out;
}

}  // namespace sandsmash
