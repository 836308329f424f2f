/*
 * Keeps the state of buttons and sliders and shows it. Pointer handlers, called by the
 * EventSystem, mostly just set the pressed and hovered flags; LateUpdate then turns those into a
 * tint and a scale through ApplyVisuals. Button adds a click event. Slider sends each value change
 * through Set, which limits it, moves the fill and handle and notifies listeners if asked.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"

namespace sandsmash::ui {

// ---------------------------------------------------------------- Selectable

bool Selectable::IsInteractable() const {
    // The widget's own flag is not enough: the canvas groups it sits under must allow it too.
    return interactable && gameObject() && GroupInteractable(*gameObject());
}

RectTransform& Selectable::rect() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) rt = gameObject()->AddComponent<RectTransform>();
    return *rt;
}

void Selectable::Awake() {
    // A target assigned before Awake is kept. The visuals then snap into place, so a widget that
    // starts disabled does not fade into that look.
    if (!targetGraphic) targetGraphic = Handle<Graphic>(GetComponent<Graphic>());
    ApplyVisuals(true);
}

void Selectable::ApplyVisuals(bool instant) {
    // Disabled wins over pressed, and pressed over hovered.
    Rgba target = !IsInteractable() ? colors.disabledColor
                  : pressed_        ? colors.pressedColor
                  : hovered_        ? colors.highlightedColor
                                    : colors.normalColor;
    float scale = (pressed_ && IsInteractable()) ? pressedScale : 1.0f;
    float k = 1;
    // Each frame closes a share of the remaining gap: 0.016 s with a fade of 0.08 gives k = 0.2,
    // so the change eases out instead of ending exactly after fadeDuration. Unscaled time keeps it
    // moving while game time is paused. A fadeDuration of 0 leaves k at 1 and avoids the division.
    if (!instant && colors.fadeDuration > 0)
        k = std::clamp(Time::unscaledDeltaTime() / colors.fadeDuration, 0.0f, 1.0f);
    currentTint_ = Rgba::Lerp(currentTint_, target, k);
    currentScale_ += (scale - currentScale_) * k;
    // The easing only creeps towards its target, so the last bit is snapped.
    if (std::fabs(currentScale_ - scale) < 1e-3f) currentScale_ = scale;
    // Written to tint, not color, so the graphic's own colour survives.
    if (Graphic* g = targetGraphic.Get()) g->tint = currentTint_;
    if (auto* rt = GetComponent<RectTransform>()) rt->visualScale = currentScale_;
}

// Checked every frame because interactable and the groups can change without telling the widget.
void Selectable::LateUpdate() { ApplyVisuals(false); }

void Selectable::OnDisable() {
    // ExecuteOn skips disabled components, so the release or exit may never arrive. Without this
    // reset, a widget switched off during a press would come back pressed.
    pressed_ = hovered_ = false;
    currentTint_ = colors.normalColor;
    currentScale_ = 1;
    if (Graphic* g = targetGraphic.Get()) g->tint = currentTint_;
    if (auto* rt = GetComponent<RectTransform>()) rt->visualScale = 1;
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pressed_ = true;
    EventSystem::current().SetSelectedGameObject(gameObject());
}

// Release, enter and exit skip the interactable test on purpose of state: a widget disabled during
// a press must still let go, and hover stays right for when it is enabled again.
void Selectable::OnPointerUp(PointerEventData&) { pressed_ = false; }
void Selectable::OnPointerEnter(PointerEventData&) { hovered_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { hovered_ = false; }

void Selectable::DumpFields(nlohmann::json& out) const { out["interactable"] = interactable; }

// ---------------------------------------------------------------- Button

void Button::OnPointerClick(PointerEventData&) {
    // Tested again here since the button may have been disabled between press and click.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---------------------------------------------------------------- Slider

void Slider::Awake() {
    Selectable::Awake();
    // Brings the starting value into range without calling listeners. Set returns early when
    // nothing changes, so the visuals need their own call after it.
    Set(value_, false);
    UpdateVisuals();
}

void Slider::LateUpdate() {
    Selectable::LateUpdate();
    // Range, direction and the rect handles are public fields with no setters, so the layout is
    // refreshed each frame to pick up changes.
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero. A reversed one works: min 10, max 0 and value 8 give
    // 0.2.
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f)); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
    // std::clamp needs its bounds in order, and minValue may be the larger.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    // An unchanged value calls no listener, so one that writes the same value back does not loop.
    if (v == value_) return;
    // Stored before the event so that listeners reading value() see the new one.
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
    // Writes only the sliding axis; the anchors across it keep their layout. At t = 0.3,
    // RightToLeft fills 0.7 to 1 and puts the handle at 0.7.
    auto setAxis = [axis](Vec2& v, float value) { (axis == 0 ? v.x : v.y) = value; };
    if (RectTransform* fill = fillRect.Get()) {
        Vec2 mn = fill->anchorMin, mx = fill->anchorMax;
        setAxis(mn, reverse ? 1 - t : 0);
        setAxis(mx, reverse ? 1 : t);
        fill->anchorMin = mn;
        fill->anchorMax = mx;
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vec2 mn = handle->anchorMin, mx = handle->anchorMax;
        setAxis(mn, reverse ? 1 - t : t);
        setAxis(mx, reverse ? 1 - t : t);
        handle->anchorMin = mn;
        handle->anchorMax = mx;
    }
}

void Slider::UpdateFromPointer(const PointerEventData& d) {
    // The value follows the pointer across the area the handle (or fill) moves in.
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get(); h && h->gameObject()->parent())
        area = h->gameObject()->parent()->GetComponent<RectTransform>();
    if (!area)
        if (RectTransform* f = fillRect.Get(); f && f->gameObject()->parent())
            area = f->gameObject()->parent()->GetComponent<RectTransform>();
    // Last resort when neither handle nor fill has a parent with a RectTransform.
    if (!area) area = &rect();
    RectF r = area->rect();
    // Undoes the area's full transform, so scaled or rotated sliders work too. With r.x = -100 and
    // a width of 200, local x 50 gives t = 0.75. Positions past the ends are clamped in
    // SetNormalizedValue.
    Vec2 local = area->localToScreen().Inverse().Apply(d.position);
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    float t = horizontal ? (r.width > 0 ? (local.x - r.x) / r.width : 0)
                         : (r.height > 0 ? (local.y - r.y) / r.height : 0);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& d) {
    Selectable::OnPointerDown(d);
    // The value jumps to the pressed point at once, before any drag.
    if (IsInteractable()) UpdateFromPointer(d);
}

void Slider::OnDrag(PointerEventData& d) {
    // Tested on each drag event, so a slider disabled in mid-drag stops following.
    if (IsInteractable()) UpdateFromPointer(d);
}

void Slider::DumpFields(nlohmann::json& out) const {
    Selectable::DumpFields(out);
    out["value"] = value_;
    out["minValue"] = minValue;
    out["maxValue"] = maxValue;
}

}  // namespace sandsmash::ui
