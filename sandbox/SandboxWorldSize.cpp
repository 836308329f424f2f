/*
 * Switches the sandbox between its small and large grid, refits it when the screen changes shape,
 * and moves the view over worlds larger than the view. The button, a restored choice and an
 * opening file go through SetLarge, while Update notices a new screen size and calls FitScreen.
 * Both derive the grid from small and large_, then bring the layout and brush into line and call
 * onResized last, when the new size is in place. Pinch changes just the layout's zoom and center.
 */
#include "sandbox/SandboxWorldSize.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Graphic.h"
#include "sandbox/DrawParticles.h"
#include "sandbox/FallingSandScene.h"
#include "sandsim/ParticleLogic.h"
#include "sandsim/WorkerPool.h"

namespace sandsmash {

std::shared_ptr<WorkerPool> SandboxWorldSize::Pool() {
    // Up to four threads (the main one included): a phone's big cores.
    static std::shared_ptr<WorkerPool> pool = [] {
        // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into
        // one thread.
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        return std::make_shared<WorkerPool>(std::clamp(cores, 1, 4));
    }();
    return pool;
}

bool& SandboxWorldSize::LargeChosen() {
    static bool large = false;
    return large;
}

void SandboxWorldSize::Start() {
    // Recorded here so that the first Update does not take the starting size for a change and
    // refit the world.
    seenScreen_ = {Screen::width(), Screen::height()};
    if (LargeChosen()) SetLarge(true);
    else if (ui::Text* t = label.Get()) t->text = "BIG";
}

void SandboxWorldSize::ToggleWorldSize() { SetLarge(!large_); }

void SandboxWorldSize::SetLarge(bool large) {
    ParticleLogic* world = logic.Get();
    if (!world) return;
    LargeChosen() = large;
    if (ui::Text* t = label.Get()) t->text = large ? "SMALL" : "BIG";
    const Vec2i size = large ? LargeSize(small) : small;
    // Leaves a world that already has the right size and mode untouched. The remembered choice and
    // the label are set above, so they are right on this path too.
    if (large == large_ && world->isSetUp() && world->simWidth == size.x && world->simHeight == size.y) return;
    large_ = large;
    world->Resize(size.x, size.y);
    if (large)
        world->UseParallel(Pool(), Random::Source().NextU32());
    else
        world->UseExact();
    if (SandboxLayout* l = layout.Get()) {
        l->world = size;
        l->zoom = 1;
        // With 0 at the world's middle, a 700-cell world seen through a 350-cell view gets -(700 -
        // 350) / 2 = -175, which puts the view's lower edge on the world's floor.
        l->center = {0, -(size.y - small.y) * 0.5f};  // the view starts on the ground
        l->Apply();
    }
    if (DrawParticles* b = brush.Get()) {
        b->viewOfGrid = {0, 0, 1, 1};
        b->pauseForGestures = large;  // two fingers move the view
        if (SandboxLayout* l = layout.Get()) l->Apply();
    }
    if (onResized) onResized(size, false);
    Log::Info("Sandbox: %s world of %dx%d cells", large ? "large" : "small", size.x, size.y);
}

void SandboxWorldSize::FitWorld(int width, int height) {
    // A world that does not fit today's grid opens in the large one.
    SetLarge(width > small.x || height > small.y);
}

void SandboxWorldSize::FitScreen() {
    ParticleLogic* world = logic.Get();
    SandboxLayout* l = layout.Get();
    if (!world || !l || !world->isSetUp()) return;
    const Vec2i view = l->FittingGrid();
    // Both values must match, since the layout's grid can differ from small even when small is
    // already right.
    if (view == small && view == l->grid) return;
    small = view;
    l->grid = view;
    Vec2i size = large_ ? LargeSize(view) : view;
    // Never cut what was painted: whole chunks more where it reaches past the new size.
    const int stepX = std::max(1, world->chunkWidth), stepY = std::max(1, world->chunkHeight);
    const int top = world->OccupiedTop();
    // Rounds up to whole chunks: with chunks 20 high and cells up to 705, (705 + 19) / 20 * 20
    // gives 720.
    if (top > size.y) size.y = (top + stepY - 1) / stepY * stepY;
    const Vec2i columns = world->OccupiedColumns();
    // Predicts where the columns land after centring. From 200 to 150 wide the shift is -25, so
    // cells in columns 10 to 180 would lose their left edge. Adding steps of 20 fails at 170
    // (shift -15) and holds at 190 (shift -5). A first column greater than the last means nothing
    // is painted, and then any width holds.
    const auto holds = [&](int width) {  // the occupied columns inside once centred (rounding down)
        const int d = width - world->simWidth, ox = d >= 0 ? d / 2 : -((1 - d) / 2);
        return columns.x > columns.y || (columns.x + ox >= 0 && columns.y + ox < width);
    };
    while (!holds(size.x)) size.x += stepX;
    if (!(size == Vec2i{world->simWidth, world->simHeight})) world->Resize(size.x, size.y, true);
    l->world = size;
    l->center = {0, -(size.y - view.y) * 0.5f};  // the view on the ground
    if (DrawParticles* b = brush.Get()) {
        b->viewOfGrid = {0, 0, 1, 1};
        // A small world also needs the two-finger gestures when painted cells kept it larger than
        // the view.
        b->pauseForGestures = large_ || !(size == view);
    }
    l->Apply();
    if (onResized) onResized(size, true);
    Log::Info("Sandbox: the world fits the screen's new shape: %dx%d cells, a view of %dx%d", size.x, size.y,
              view.x, view.y);
}

void SandboxWorldSize::Update() {
    const Vec2i screen{Screen::width(), Screen::height()};
    if (!(screen == seenScreen_)) {
        seenScreen_ = screen;
        FitScreen();
    }
    SandboxLayout* l = layout.Get();
    if (large_ || (l && !(l->World() == l->grid))) Pinch();
}

// Two fingers pan and zoom; the point under their middle stays under it. The
// wheel zooms around the pointer.
void SandboxWorldSize::Pinch() {
    SandboxLayout* l = layout.Get();
    if (!l) return;
    const RectF area = l->ScreenArea();
    if (area.height <= 0) return;
    // The view shows grid.y / zoom cells over the area's height: 350 cells at zoom 2 on 700 pixels
    // is 0.25 cells a pixel. The same factor serves both axes, so cells stay square.
    const auto toWorld = [&](Vec2 screen, float zoom, Vec2 center) {
        const float unitsPerPixel = (l->grid.y / zoom) / area.height;
        return Vec2{center.x + (screen.x - (area.x + area.width * 0.5f)) * unitsPerPixel,
                    center.y + (screen.y - (area.y + area.height * 0.5f)) * unitsPerPixel};
    };
    // Moves the centre by the gap between the wanted world point and the one now under the screen
    // point. It takes the new zoom, so it has to run after the zoom is chosen.
    const auto keepUnder = [&](Vec2 world, Vec2 screen, float zoom) {
        const Vec2 now = toWorld(screen, zoom, l->center);
        l->center = {l->center.x + world.x - now.x, l->center.y + world.y - now.y};
    };
    const int touches = Input::touchCount();
    if (touches >= 2) {
        const Vec2 p0 = Input::GetTouch(0).position, p1 = Input::GetTouch(1).position;
        const Vec2 mid{(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f};
        // At least one pixel, because the first distance becomes the divisor for the rest of the
        // gesture.
        const float distance = std::max(1.0f, std::hypot(p1.x - p0.x, p1.y - p0.y));
        // The first frame with two fingers fixes the anchors. Later frames compute from them
        // instead of from the previous frame, so rounding does not build up: going from 100 to 150
        // pixels apart at zoom 1 gives 1.5.
        if (!pinching_) {
            pinching_ = true;
            startDistance_ = distance;
            startZoom_ = l->zoom;
            startWorld_ = toWorld(mid, l->zoom, l->center);
        }
        l->zoom = std::clamp(startZoom_ * distance / startDistance_, l->MinZoom(), kMaxZoom);
        keepUnder(startWorld_, mid, l->zoom);
        l->Apply();
        return;
    }
    pinching_ = false;
    const float wheel = Input::mouseScrollDelta().y;
    if (wheel != 0 && touches == 0) {
        const Vec2 pointer = Input::mousePosition();
        const Vec2 under = toWorld(pointer, l->zoom, l->center);
        // Wheel steps multiply, so two steps give 1.15 * 1.15 = 1.3225 and two steps back undo
        // them unless a limit was reached.
        l->zoom = std::clamp(l->zoom * std::pow(1.15f, wheel), l->MinZoom(), kMaxZoom);
        keepUnder(under, pointer, l->zoom);
        l->Apply();
    }
}

}  // namespace sandsmash
