// Drawing order, geometry and engine wiring of the user interface.
//
// Root canvases (a Canvas with no Canvas above) draw in order of sortingOrder,
// then of creation; inside a canvas, parents draw before their children and
// children in order. The same order decides what the pointer hits first.
#pragma once

#include <functional>
#include <vector>

#include "engine/render/UiBatch.h"
#include "engine/ui/Canvas.h"

namespace sandsmash {
class Engine;
class Renderer;
}

namespace sandsmash::ui {

class Graphic;

struct DrawItem {
    Graphic* graphic;
    Canvas* canvas;
    int sortingOrder;
    int depth;  // position in the draw order
};

// Active root canvases, in draw order.
std::vector<Canvas*> RootCanvases();
// Every active, enabled graphic under a root canvas, in draw order.
void CollectGraphics(std::vector<DrawItem>& out);
// The whole UI of this frame as screen-space quads.
void BuildUiBatch(UiBatch& batch);
// A quad covering rect (in the frame m maps to the screen).
UiQuad MakeQuad(const Affine2& m, const RectF& rect, Vec2 uvMin, Vec2 uvMax);

// One frame's picture: the cameras, then the UI over them (scratch keeps its
// storage between frames), then freeing GPU copies of dropped images.
void RenderFrame(Renderer& renderer, UiBatch& scratch);

// Sets engine.pollInput to: the backends' poll (SDL events, a replay), then
// Input::BeginFrame, then the UI's pointer events. Resets Input and the event
// system, so a new engine starts clean.
void InstallInputAndUi(Engine& engine, std::function<void()> pollBackends = {});

}  // namespace sandsmash::ui
