// The "FallingSand" scene: the falling-sand world filling the screen between
// the top (the banner's room, then a bar with the title, SAVE and the current
// material) and the toolbar, the brush, the contour
// builder with its debug overlay, and the toolbar: one round button per
// material in its colour, the two tree looks, an eraser, the brush size
// slider, home and restart; plus the unlock panel the sixth pick opens.
//
// Element names (replays click by name): "<Material>Button" for Sand, Water,
// Wall, Gas, Snow, Acid, Smoke, Corruption, Fire; "TreeUpButton",
// "TreeDownButton", "EraserButton", "ThicknessSlider", "HomeButton",
// "RestartButton"; the panel "UnlockPanel" with "WatchVideoButton" and
// "CloseUnlockButton".
//
// The registry survives scene loads, so a restart reuses its materials: the
// builder looks them up by name in the live registry when there is one.
#pragma once

#include <functional>
#include <optional>

#include <string>
#include <vector>

#include "common/Color.h"

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Scene.h"
#include "engine/render/Image.h"

namespace sandsmash {

class Camera;
class DrawParticles;
class GameObject;

namespace ui {
class Canvas;
class RectTransform;
class Text;
class Image;
}  // namespace ui

inline constexpr const char* kFallingSandSceneName = "FallingSand";

void BuildFallingSand(SceneBuild& build);

// The grid for a play area of this many pixels: 200 columns and the number of
// rows (a multiple of the 25-cell chunk, 150 to 400) closest to its shape.
Vec2i SandboxGridSize(Vec2 playAreaPixels);

// Keeps the main camera's view on the play area: between the top bar and the
// toolbar, with the grid's shape, centred (it follows window resizes).
class SandboxLayout : public Component {
public:
    Handle<Camera> cam;
    Handle<ui::Canvas> canvas;
    Handle<DrawParticles> brush;  // told which part of the grid the view shows
    // Kept at the view's right edge, `cornerMargin` units inside it (the world-size button).
    Handle<ui::RectTransform> cornerButton;
    float cornerMargin = 30;
    float topBar = 346;    // UI units: the banner's room and the title bar
    float toolbar = 600;   // UI units
    float sidePanel = 0;   // UI units at the right taken by the toolbar (a phone on its side)
    Vec2i grid{200, 350};  // the view's shape in cells at zoom 1
    // The world, when larger than the view (a large world): the camera shows
    // grid / zoom cells around `center` (world units, one per cell, the world
    // centred on the origin), kept inside the world.
    Vec2i world{0, 0};     // 0: the same as grid
    float zoom = 1;
    Vec2 center{0, 0};

    // Places the toolbar for the phone's way round (upright: a bar along the
    // bottom; sideways: a panel at the right) and sets toolbar / sidePanel.
    std::function<void(bool sideways)> arrange;
    // Runs `arrange` when the way round is not the one arranged for.
    void Arrange();

    void Awake() override { Apply(); }
    void LateUpdate() override { Apply(); }
    void Apply();
    Vec2i World() const { return world.x > 0 && world.y > 0 ? world : grid; }
    // The smallest zoom: the whole world in view.
    float MinZoom() const;
    // The camera's view in screen pixels (valid after Apply).
    RectF ScreenArea() const { return area_; }

    // The play area for a screen and canvas scale, in screen pixels.
    static RectF PlayArea(Vec2 screen, float canvasScale, float topBar, float toolbar, Vec2i grid);
    // The view's grid (SandboxGridSize) for a screen: the play area between
    // the bars in the canvas's column.
    static Vec2i GridFor(Vec2 screen, const ui::Canvas& canvas, float topBar, float toolbar, float sidePanel = 0);
    // The same for today's screen (the grid when there is no canvas), arranged for it.
    Vec2i FittingGrid();

    const char* TypeName() const override { return "SandboxLayout"; }

private:
    RectF area_{0, 0, 1, 1};
    std::optional<bool> arrangedSideways_;
    Vec2i arrangedScreen_{0, 0};
};

// Shows which pick is active (a ring on its button), the material chip of the
// top bar and the brush size next to the slider.
class SandboxToolbar : public Component {
public:
    struct PickButton {
        int number;  // what the button passes to GetAlphaInput
        Handle<GameObject> ring;
        std::string label;  // shown in the top bar's chip while active
        Rgba color;
    };
    Handle<DrawParticles> brush;
    std::vector<PickButton> buttons;
    Handle<ui::Text> chipLabel;
    Handle<ui::Image> chipDot;
    Handle<ui::Text> sizeLabel;

    void LateUpdate() override;
    // The pick number whose look the brush has now.
    int ActivePick() const;

    const char* TypeName() const override { return "SandboxToolbar"; }
};

}  // namespace sandsmash
