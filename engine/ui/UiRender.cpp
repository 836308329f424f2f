/*
 * Turns the active UI objects into one ordered list of graphics and then into a batch of quads,
 * once per frame. Root canvases are sorted first, each tree is walked depth first, and each
 * graphic that is not fully transparent adds its own geometry. The input hook installed here runs
 * the backends, the input frame and the pointer events in that order.
 */
#include "engine/ui/UiRender.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace sandsmash::ui {

namespace {

// Looks only for the component, so a disabled canvas higher up still makes this one nested.
bool HasCanvasAbove(const GameObject& go) {
    for (const GameObject* p = go.parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

void Walk(GameObject& go, Canvas* canvas, std::vector<DrawItem>& out) {
    // Checking activeSelf is enough: the walk starts at an object active in the hierarchy and
    // stops at the first inactive one.
    if (!go.activeSelf()) return;
    for (auto& c : go.components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        // The list size before the push becomes the depth, so numbering runs on across canvases. A
        // disabled graphic is skipped, but its children are still visited.
        if (g && g->enabled()) out.push_back({g, canvas, canvas->sortingOrder, static_cast<int>(out.size())});
    }
    for (auto& child : go.children()) Walk(*child, canvas, out);
}

}  // namespace

std::vector<Canvas*> RootCanvases() {
    std::vector<Canvas*> roots;
    Engine* e = Engine::Current();
    if (!e) return roots;
    e->ForEachObject([&](GameObject& go) {
        if (!go.activeInHierarchy()) return;
        auto* c = go.GetComponent<Canvas>();
        if (c && c->enabled() && !HasCanvasAbove(go)) roots.push_back(c);
    });
    // The stable sort keeps the engine's visiting order among equals: orders 0, 10, 0 become
    // first, third, second.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

void CollectGraphics(std::vector<DrawItem>& out) {
    out.clear();
    for (Canvas* c : RootCanvases()) Walk(*c->gameObject(), c, out);
}

UiQuad MakeQuad(const Affine2& m, const RectF& r, Vec2 uvMin, Vec2 uvMax) {
    UiQuad q;
    q.corners[0] = m.Apply({r.x, r.y});
    q.corners[1] = m.Apply({r.x, r.y + r.height});
    q.corners[2] = m.Apply({r.x + r.width, r.y + r.height});
    q.corners[3] = m.Apply({r.x + r.width, r.y});
    q.uvMin = uvMin;
    q.uvMax = uvMax;
    Vec2 axis = m.AxisScale();
    // Half the size in screen units: a 200 x 100 rect at scale 0.5 gives {50, 25}.
    q.extent = {r.width * 0.5f * axis.x, r.height * 0.5f * axis.y};
    return q;
}

void BuildUiBatch(UiBatch& batch) {
    batch.Clear();
    static std::vector<DrawItem> items;  // main thread only; kept to avoid a per-frame allocation
    CollectGraphics(items);
    for (const DrawItem& it : items) {
        RectTransform& rt = it.graphic->rect();
        RectF r = rt.rect();
        Affine2 m = rt.localToScreen();
        DrawContext ctx;
        ctx.canvasScale = it.canvas->scaleFactor();
        ctx.alpha = GroupAlpha(*it.graphic->gameObject());
        // Skipped before Populate, so invisible groups add no geometry.
        if (ctx.alpha <= 0) continue;
        it.graphic->Populate(batch, m, r, ctx);
    }
}

void RenderFrame(Renderer& renderer, UiBatch& scratch) {
    renderer.RenderWorld();
    BuildUiBatch(scratch);
    renderer.DrawUi(scratch);
    // Runs after both draws, when this frame no longer needs the images.
    renderer.Collect();
}

void InstallInputAndUi(Engine& engine, std::function<void()> pollBackends) {
    Input::Reset();
    EventSystem::current().Reset();
    engine.pollInput = [poll = std::move(pollBackends)] {
        // Calling an empty std::function would throw, and the default argument is empty.
        if (poll) poll();
        // Unscaled time keeps input timing independent of the game's time scale.
        Input::BeginFrame(Time::unscaledDeltaTime());
        EventSystem::current().Process();
    };
}

}  // namespace sandsmash::ui
