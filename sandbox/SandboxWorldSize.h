// The sandbox's world size: today's grid, or a large one with four times the
// cells (twice each side) at the same cell size on screen, which the player
// pans with two fingers and pinch-zooms (the mouse wheel zooms on a desktop)
// and which runs in the falling-sand world's parallel mode. The choice lasts
// for the run of the app (a restart of the screen keeps it).
//
// When the screen turns to another shape the world follows it with what was
// painted: the view takes the grid of the new play area and the world that
// grid's size (or the large size of it), resting on the floor; where painted
// cells reach past the new size the world keeps them and stays larger than
// the view, which then starts on the ground and pans with two fingers.
//
// Element: "WorldSizeButton" (ToggleWorldSize), showing the size it switches to.
#pragma once

#include <functional>
#include <memory>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class DrawParticles;
class ParticleLogic;
class SandboxLayout;
class WorkerPool;
namespace ui {
class Text;
}

class SandboxWorldSize : public Component {
public:
    Handle<ParticleLogic> logic;
    Handle<DrawParticles> brush;
    Handle<SandboxLayout> layout;
    Handle<ui::Text> label;
    Vec2i small{200, 350};
    // Called after every change of size (the scene remakes its size-bound
    // pictures); `keptCells`: the world kept its cells (a turned screen).
    std::function<void(Vec2i size, bool keptCells)> onResized;

    static Vec2i LargeSize(Vec2i small) { return {small.x * 2, small.y * 2}; }
    // The threads of large worlds (shared by every sandbox of the run).
    static std::shared_ptr<WorkerPool> Pool();
    // What the next scene starts with.
    static bool& LargeChosen();

    void Start() override;
    void Update() override;

    void ToggleWorldSize();
    void SetLarge(bool large);
    bool large() const { return large_; }
    // Before a saved world of width x height is opened: the size it fits.
    void FitWorld(int width, int height);
    // Fits the world to today's screen, keeping its cells (Update calls it
    // when the screen's size changes).
    void FitScreen();

    // The zoom limits of the large world's view (1: cells at today's size).
    static constexpr float kMaxZoom = 4;

    const char* TypeName() const override { return "SandboxWorldSize"; }

private:
    void Pinch();
    bool large_ = false;
    Vec2i seenScreen_{0, 0};
    bool pinching_ = false;
    float startDistance_ = 1, startZoom_ = 1;
    Vec2 startWorld_{0, 0};
};

}  // namespace sandsmash
