// The screen canvas and the rectangles of the user interface.
//
// A Canvas is the root of a UI tree: it scales with the window so that a layout
// made for the reference resolution (1080 x 1920 portrait) fits any screen,
// matching width or height (or a mix). Under it every UI object carries a
// RectTransform: anchors (fractions of the parent rectangle), a pivot, a
// position of the pivot relative to the anchors and a size. Transform::localScale
// scales an element about its pivot (what scale tweens use) and a z rotation
// turns it; everything else of the object's Transform is ignored by the UI.
//
//   GameObject* canvas = ui::CreateCanvas("Menu");                 // UiBuilder.h
//   auto& r = ui::CreateImage(canvas, "Panel", Theme::panel)->rect();
//   r.Anchor({0.5f, 0.5f}).Size(900, 1200);                        // centred box
//   r.Stretch(40);                                                 // or: fill the parent, 40 in
//
// Units are reference pixels; Canvas::scaleFactor() turns them into screen pixels.
// Screen positions (ScreenRect, ScreenCenter, hit tests) are in screen pixels with
// the origin at the bottom left, like Input::mousePosition().
// A CanvasGroup fades a whole subtree (alpha) and can make it ignore the pointer.
#pragma once

#include <optional>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/render/Image.h"

namespace sandsmash::ui {

class Canvas;

// 2D affine map: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Affine2 Inverse() const;
    static Affine2 Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine2 Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    static Affine2 Rotate(float degrees);
    // Length of the images of the unit axes: the scale this map applies.
    Vec2 AxisScale() const;
};

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;       // pivot relative to the anchor reference point
    Vec2 sizeDelta{100, 100};    // size beyond the anchors' span (the size, for point anchors)
    // Press feedback of buttons: scales the element and its children about the
    // rectangle's centre when drawn and hit-tested, without touching localScale.
    float visualScale = 1.0f;

    // ---- chainable set-up ----
    RectTransform& Anchor(Vec2 anchor);                 // both anchors at one point
    RectTransform& Anchors(Vec2 min, Vec2 max);
    RectTransform& Pivot(Vec2 p);
    RectTransform& Pos(float x, float y);
    RectTransform& Size(float width, float height);      // the actual size, anchors kept
    // Anchors at the parent's corners, edges inset by the given margins.
    RectTransform& Stretch(float left, float bottom, float right, float top);
    RectTransform& Stretch(float margin = 0) { return Stretch(margin, margin, margin, margin); }
    // Anchor and pivot at the same point of the parent (e.g. {0.5, 1} top centre),
    // offset from it and sized: the usual way to place a fixed-size widget.
    RectTransform& Place(Vec2 anchorAndPivot, Vec2 offset, Vec2 size);

    Vec2 offsetMin() const;  // lower-left corner relative to the lower-left anchor
    Vec2 offsetMax() const;
    void SetOffsets(Vec2 min, Vec2 max);

    // ---- geometry ----
    // The rectangle in the element's own frame (the pivot at the origin), UI units.
    RectF rect() const;
    Vec2 size() const;
    // Local frame to screen pixels (includes canvas scale, parents, scale, rotation).
    Affine2 localToScreen() const;
    // Bottom-left, top-left, top-right, bottom-right, in screen pixels.
    void GetScreenCorners(Vec2 out[4]) const;
    Vec2 ScreenCenter() const;
    RectF ScreenRect() const;  // axis-aligned bounds of the corners
    bool ContainsScreenPoint(Vec2 screenPoint) const;
    // The root Canvas above (or on) this object; null when the element is not under one.
    Canvas* canvas() const;

    const char* TypeName() const override { return "RectTransform"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    Affine2 ChildFrameToScreen(RectF& parentRect) const;
};

// Device pixels per density-independent (CSS) pixel: Screen::pixelRatio(), or,
// while that is unknown, the ratio of a phone 360 dp wide whose 1080 x 1920 pixel
// portrait reference fits the screen (3 times the fit of the reference).
float PixelsPerDp();

// Sizes in the units of a FitPortrait canvas. On any screen of at least 360 x 640
// dp a unit is at least a third of a dp and at most half of one (see
// Canvas::FitPortrait), so a control of kMinTouch units is at least 44 dp (the
// thumb's size, about 7 mm) and a text of kMinText units at least 12 dp.
constexpr float kMinTouch = 132;
constexpr int kMinText = 36;
// The band at the top of every screen kept free for the banner; the banner is
// never drawn taller than kBannerRoom - 10 of these units.
constexpr float kBannerRoom = 190;

class Canvas : public Component {
public:
    // FitPortrait: sized by physical size. The scale is that of the reference
    // fitted to the screen (the smaller ratio) but at most kMaxUnitDp dp per
    // unit, so a phone shows its controls at their physical size and a large
    // window or tablet gets more room instead of larger controls. A tall phone
    // gets a taller canvas and a landscape window the portrait layout, centred,
    // at most kMaxFitAspect wide for its height, with bands at the sides (the
    // games are portrait). A phone on its side (SidewaysPhone) keeps a unit of
    // kMinUnitDp and gets a canvas as wide as the screen and shorter than the
    // reference: screens ask SidewaysPhone and lay out side by side.
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, FitPortrait };
    static constexpr float kMaxFitAspect = 0.75f;
    static constexpr float kMaxUnitDp = 0.5f;
    static constexpr float kMinUnitDp = 1.0f / 3;
    // A landscape screen of known density too short for the reference at kMinUnitDp.
    static bool SidewaysPhone();
    // Whether this canvas takes the sideways rule. Its screen was arranged for
    // the phone's way round when built, so by default a canvas keeps the rule
    // of its first use (a phone turned later shows that arrangement: an upright
    // one as any upright screen on a landscape one, a sideways one whole and
    // fitted to the upright screen); one laid out anew for each screen follows it.
    bool Sideways() const;
    bool followsScreen = false;
    // The scale of a FitPortrait canvas of the 1080 x 1920 reference on this screen.
    static float PortraitScale();
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;  // 0 matches width, 1 height
    float constantScale = 1.0f;        // for ConstantPixelSize
    int sortingOrder = 0;              // higher draws on top and is hit first

    float scaleFactor() const;
    Vec2 size() const;                 // UI units: the screen divided by the scale
    // Screen pixel -> canvas units and back.
    Vec2 ScreenToCanvas(Vec2 screen) const { return screen / scaleFactor(); }
    Vec2 CanvasToScreen(Vec2 canvas) const { return canvas * scaleFactor(); }

    const char* TypeName() const override { return "Canvas"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    bool TurnedUpright() const;
    mutable std::optional<bool> builtSideways_;
    mutable Vec2 builtSize_;  // in units, when first used
};

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    const char* TypeName() const override { return "CanvasGroup"; }
    void DumpFields(nlohmann::json& out) const override;
};

// Product of the alphas of the enabled CanvasGroups from this object up.
float GroupAlpha(const GameObject& go);
// False when an enabled CanvasGroup above stops raycasts / interaction.
bool GroupBlocksRaycasts(const GameObject& go);
bool GroupInteractable(const GameObject& go);

}  // namespace sandsmash::ui
