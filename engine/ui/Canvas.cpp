/*
 * Turns UI layout data into screen pixels. FrameOf climbs recursively from an element to the
 * outermost Canvas or the parentless root, then composes position, rotation and scale on the way
 * back down; sizes, corners and hit tests in RectTransform all go through it. The canvas takes its
 * scale from the screen size and pixel density. Frames are recomputed on each call, so changed
 * fields or a resized window show up at once, but a canvas that doesn't follow the screen fixes
 * its sideways choice on first use. The group functions at the end climb the same parent chain.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"

namespace sandsmash::ui {

// ---------------------------------------------------------------- Affine2

Affine2 Affine2::Inverse() const {
    float det = a * d - b * c;
    // A map squashed to a line or point, such as a scale of 0, has no inverse; the identity comes
    // back instead of a division by zero.
    if (std::fabs(det) < 1e-12f) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The new translation is the old one sent through the inverted linear part and negated: scale
    // 2 with tx 10 inverts to scale 0.5 with tx -5.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Affine2 Affine2::Rotate(float degrees) {
    float r = degrees * 3.14159265358979f / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

Vec2 Affine2::AxisScale() const {
    return {std::sqrt(a * a + b * b), std::sqrt(c * c + d * d)};
}

// ---------------------------------------------------------------- frames

namespace {

// Starts at the parent, so a canvas doesn't count itself. A canvas nested in another is thereby
// laid out like an ordinary element.
bool HasCanvasAbove(const GameObject& go) {
    for (const GameObject* p = go.parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

float LocalZDegrees(const Quat& q) {
    float z = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
    return z * 180.0f / 3.14159265358979f;
}

// The frame of an object: its rectangle in its own units and the map from its
// own units to screen pixels. Objects without a RectTransform pass their
// parent's frame through.
Affine2 FrameOf(const GameObject& go, RectF& rectOut) {
    // The root canvas has its origin at its middle and is centred on the screen: at 1080 x 1920
    // and scale 1 its rectangle is (-540, -960, 1080, 1920), moved by (540, 960).
    if (const Canvas* c = go.GetComponent<Canvas>(); c && !HasCanvasAbove(go)) {
        Vec2 size = c->size();
        rectOut = {-size.x / 2, -size.y / 2, size.x, size.y};
        float sf = c->scaleFactor();
        return Affine2::Translate({Screen::width() * 0.5f, Screen::height() * 0.5f}) *
               Affine2::Scale({sf, sf});
    }
    RectF parentRect;
    Affine2 parentToScreen;
    if (go.parent()) {
        parentToScreen = FrameOf(*go.parent(), parentRect);
    } else {
        // With no parent, units are screen pixels from the bottom-left corner.
        parentRect = {0, 0, float(Screen::width()), float(Screen::height())};
    }
    const RectTransform* rt = go.GetComponent<RectTransform>();
    if (!rt) {
        rectOut = parentRect;
        return parentToScreen;
    }
    Vec2 pMin{parentRect.x, parentRect.y}, pSize{parentRect.width, parentRect.height};
    Vec2 aMin{pMin.x + rt->anchorMin.x * pSize.x, pMin.y + rt->anchorMin.y * pSize.y};
    Vec2 aMax{pMin.x + rt->anchorMax.x * pSize.x, pMin.y + rt->anchorMax.y * pSize.y};
    Vec2 size = (aMax - aMin) + rt->sizeDelta;
    // In a 1080 x 1920 root canvas, anchors and pivot (0.5, 1), position (0, -20) and size 200 x
    // 100 give ref (0, 960), pivotPos (0, 940) and rectOut (-100, -100, 200, 100).
    Vec2 ref{aMin.x + (aMax.x - aMin.x) * rt->pivot.x, aMin.y + (aMax.y - aMin.y) * rt->pivot.y};
    Vec2 pivotPos = ref + rt->anchoredPosition;
    rectOut = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};

    const Transform& t = go.transform;
    // Applied right to left: scale, turn, then move. The pivot is the local origin, so it stays
    // put under scaling and rotation.
    Affine2 local = Affine2::Translate(pivotPos) * Affine2::Rotate(LocalZDegrees(t.localRotation)) *
                    Affine2::Scale({t.localScale.x, t.localScale.y});
    Affine2 m = parentToScreen * local;
    if (rt->visualScale != 1.0f) {
        // Only the map changes, not rectOut, so children inherit the press scaling while their
        // layout and size() stay the same.
        Vec2 centre{rectOut.x + size.x * 0.5f, rectOut.y + size.y * 0.5f};
        m = m * Affine2::Translate(centre) * Affine2::Scale({rt->visualScale, rt->visualScale}) *
            Affine2::Translate(-centre);
    }
    return m;
}

}  // namespace

// ---------------------------------------------------------------- RectTransform

RectTransform& RectTransform::Anchor(Vec2 anchor) {
    anchorMin = anchorMax = anchor;
    return *this;
}
RectTransform& RectTransform::Anchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
    return *this;
}
RectTransform& RectTransform::Pivot(Vec2 p) {
    pivot = p;
    return *this;
}
RectTransform& RectTransform::Pos(float x, float y) {
    anchoredPosition = {x, y};
    return *this;
}
// Set the anchors and parent first, since the span is measured now and not updated later. Across a
// full 1000-unit parent, a width of 900 stores a sizeDelta.x of -100.
RectTransform& RectTransform::Size(float w, float h) {
    // The size beyond the anchors' span is what sizeDelta holds.
    Vec2 span;
    if (anchorMin != anchorMax && gameObject() && gameObject()->parent()) {
        RectF pr;
        FrameOf(*gameObject()->parent(), pr);
        span = {(anchorMax.x - anchorMin.x) * pr.width, (anchorMax.y - anchorMin.y) * pr.height};
    }
    sizeDelta = Vec2{w, h} - span;
    return *this;
}
RectTransform& RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    // Offsets grow to the right and upwards, so right and top insets are negated. Margins of 40
    // with a centred pivot give sizeDelta -80 and anchoredPosition 0.
    SetOffsets({left, bottom}, {-right, -top});
    return *this;
}
RectTransform& RectTransform::Place(Vec2 anchorAndPivot, Vec2 offset, Vec2 size) {
    anchorMin = anchorMax = pivot = anchorAndPivot;
    anchoredPosition = offset;
    sizeDelta = size;
    return *this;
}

Vec2 RectTransform::offsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}
Vec2 RectTransform::offsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}
// Inverse of offsetMin and offsetMax for the current pivot; changing the pivot afterwards shifts
// the rectangle.
void RectTransform::SetOffsets(Vec2 min, Vec2 max) {
    sizeDelta = max - min;
    anchoredPosition = {min.x + sizeDelta.x * pivot.x, min.y + sizeDelta.y * pivot.y};
}

RectF RectTransform::rect() const {
    RectF r;
    FrameOf(*gameObject(), r);
    return r;
}
Vec2 RectTransform::size() const {
    RectF r = rect();
    return {r.width, r.height};
}
Affine2 RectTransform::localToScreen() const {
    RectF r;
    return FrameOf(*gameObject(), r);
}

void RectTransform::GetScreenCorners(Vec2 out[4]) const {
    RectF r;
    Affine2 m = FrameOf(*gameObject(), r);
    out[0] = m.Apply({r.x, r.y});
    out[1] = m.Apply({r.x, r.y + r.height});
    out[2] = m.Apply({r.x + r.width, r.y + r.height});
    out[3] = m.Apply({r.x + r.width, r.y});
}

Vec2 RectTransform::ScreenCenter() const {
    RectF r;
    Affine2 m = FrameOf(*gameObject(), r);
    return m.Apply({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
}

// All four corners are compared because rotation can make any of them the extreme one: a 100-pixel
// square turned 45 degrees gives bounds about 141 wide.
RectF RectTransform::ScreenRect() const {
    Vec2 c[4];
    GetScreenCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Testing in the local frame makes rotation and visualScale count; points on the edge are inside.
bool RectTransform::ContainsScreenPoint(Vec2 p) const {
    RectF r;
    Affine2 m = FrameOf(*gameObject(), r);
    Vec2 l = m.Inverse().Apply(p);
    return l.x >= r.x && l.x <= r.x + r.width && l.y >= r.y && l.y <= r.y + r.height;
}

// Keeps climbing after a match so the outermost canvas wins, the same one FrameOf uses as root.
Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (const GameObject* g = gameObject(); g; g = g->parent())
        if (auto* c = g->GetComponent<Canvas>()) found = c;
    return found;
}

void RectTransform::DumpFields(nlohmann::json& out) const {
    Vec2 s = size();
    out["anchoredPosition"] = {anchoredPosition.x, anchoredPosition.y};
    out["size"] = {s.x, s.y};
}

// ---------------------------------------------------------------- Canvas

namespace {
float FitScale(Vec2 reference) {
    const float rw = std::max(1.0f, reference.x), rh = std::max(1.0f, reference.y);
    const float s = std::min(Screen::width() / rw, Screen::height() / rh);
    return s > 0 ? s : 1.0f;
}
constexpr Vec2 kReference{1080, 1920};
}  // namespace

float PixelsPerDp() {
    const float ratio = Screen::pixelRatio();
    return ratio > 0 ? ratio : 3.0f * FitScale(kReference);
}

bool Canvas::SidewaysPhone() {
    // Headless with no density the fit decides alone (the screen is taken for a
    // phone the reference fits), so this never holds there.
    return Screen::pixelRatio() > 0 && Screen::width() > Screen::height() &&
           FitScale(kReference) < PixelsPerDp() * kMinUnitDp;
}

namespace {
// A 2400 x 1080 phone at pixel ratio 3 fits at 0.5625; sideways this rises to 1 pixel per unit,
// giving a 2400 x 1080 unit canvas.
float PortraitFit(Vec2 reference, bool sideways) {
    const float fit = std::min(FitScale(reference), PixelsPerDp() * Canvas::kMaxUnitDp);
    // A phone on its side cannot show the portrait height at a thumb's size:
    // it keeps the phone's unit and gets a short, wide canvas instead.
    return sideways ? std::max(fit, PixelsPerDp() * Canvas::kMinUnitDp) : fit;
}
}  // namespace

float Canvas::PortraitScale() { return PortraitFit(kReference, SidewaysPhone()); }

bool Canvas::Sideways() const {
    if (followsScreen) return SidewaysPhone();
    // A screen is arranged once, when built: it keeps the rule it was built for.
    if (!builtSideways_) {
        builtSideways_ = SidewaysPhone();
        const float s = PortraitFit(referenceResolution, *builtSideways_);
        builtSize_ = {Screen::width() / s, Screen::height() / s};
    }
    return *builtSideways_;
}

// Sideways() must run before builtSize_ is read, because it fills it in. A canvas that follows the
// screen never gets past the first two tests.
bool Canvas::TurnedUpright() const {
    return scaleMode == ScaleMode::FitPortrait && Sideways() && !SidewaysPhone() && builtSize_.x > 0 &&
           builtSize_.y > 0;
}

float Canvas::scaleFactor() const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return constantScale > 0 ? constantScale : 1.0f;
    float rw = std::max(1.0f, referenceResolution.x), rh = std::max(1.0f, referenceResolution.y);
    // Built sideways and turned upright: the wide arrangement, whole, fitted to the screen.
    if (TurnedUpright()) return std::max(1e-3f, std::min(Screen::width() / builtSize_.x, Screen::height() / builtSize_.y));
    if (scaleMode == ScaleMode::FitPortrait) return PortraitFit(referenceResolution, Sideways());
    // Blending logarithms balances opposite ratios: twice the reference width and half its height,
    // matched at 0.5, give scale 1, where a plain average gives 1.25.
    float lw = std::log2(Screen::width() / rw), lh = std::log2(Screen::height() / rh);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(lw + (lh - lw) * m);
}

Vec2 Canvas::size() const {
    if (TurnedUpright()) return builtSize_;
    float sf = scaleFactor();
    Vec2 size{Screen::width() / sf, Screen::height() / sf};
    // A 1920 x 1080 window at pixel ratio 1 has scale 0.5 and 3840 x 2160 units; the width is cut
    // to 1620.
    if (scaleMode == ScaleMode::FitPortrait && !Sideways()) size.x = std::min(size.x, size.y * kMaxFitAspect);
    return size;
}

void Canvas::DumpFields(nlohmann::json& out) const {
    out["sortingOrder"] = sortingOrder;
    out["scaleFactor"] = scaleFactor();
}

void CanvasGroup::DumpFields(nlohmann::json& out) const {
    out["alpha"] = alpha;
    out["interactable"] = interactable;
    out["blocksRaycasts"] = blocksRaycasts;
}

// Includes the object's own groups; nested alphas of 0.5 and 0.5 give 0.25.
float GroupAlpha(const GameObject& go) {
    float a = 1;
    for (const GameObject* g = &go; g; g = g->parent())
        for (auto& c : g->components())
            if (auto* cg = dynamic_cast<const CanvasGroup*>(c.get()); cg && cg->enabled()) a *= cg->alpha;
    return a;
}

// One enabled group that doesn't block is enough for false; a group further down can't turn it
// back on.
bool GroupBlocksRaycasts(const GameObject& go) {
    for (const GameObject* g = &go; g; g = g->parent())
        for (auto& c : g->components())
            if (auto* cg = dynamic_cast<const CanvasGroup*>(c.get()); cg && cg->enabled() && !cg->blocksRaycasts)
                return false;
    return true;
}

bool GroupInteractable(const GameObject& go) {
    for (const GameObject* g = &go; g; g = g->parent())
        for (auto& c : g->components())
            if (auto* cg = dynamic_cast<const CanvasGroup*>(c.get()); cg && cg->enabled() && !cg->interactable)
                return false;
    return true;
}

}  // namespace sandsmash::ui
