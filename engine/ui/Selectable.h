// Interactive widgets: Button (click listeners) and Slider (value listeners),
// on a shared Selectable base that tints its target graphic when pressed or
// disabled and gives a small press "squish".
//
//   ui::Button* play = ui::CreateButton(panel, "PlayButton", "PLAY");
//   play->onClick.AddListener([] { SceneLoader::SCENELOADER->LoadNext(...); });
//
//   ui::Slider* music = ui::CreateSlider(panel, "MusicSlider", 0, 1, 0.5f);
//   music->onValueChanged.AddListener([](float v) { ... });
//   music->SetValue(0.8f);                 // notifies when the value changes
//   music->SetValueWithoutNotify(0.2f);    // scene set-up: no callback
//
// A click is a press and a release over the same button; a button that is not
// interactable (or under a CanvasGroup that is not) ignores the pointer.
#pragma once

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"

namespace sandsmash::ui {

class Graphic;

struct ColorBlock {
    Rgba normalColor{1, 1, 1, 1};
    Rgba highlightedColor{0.96f, 0.96f, 0.98f, 1};
    Rgba pressedColor{0.84f, 0.84f, 0.9f, 1};
    Rgba disabledColor{0.78f, 0.78f, 0.8f, 0.6f};
    float fadeDuration = 0.08f;  // seconds, real time
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler {
public:
    bool interactable = true;
    Handle<Graphic> targetGraphic;  // defaults to the Graphic on the same object
    ColorBlock colors;
    float pressedScale = 0.95f;     // 1 turns the squish off

    bool IsInteractable() const;
    bool isPressed() const { return pressed_; }
    bool isHighlighted() const { return hovered_; }
    RectTransform& rect();

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnPointerDown(PointerEventData& d) override;
    void OnPointerUp(PointerEventData& d) override;
    void OnPointerEnter(PointerEventData& d) override;
    void OnPointerExit(PointerEventData& d) override;

    void DumpFields(nlohmann::json& out) const override;

protected:
    void ApplyVisuals(bool instant);

private:
    bool pressed_ = false, hovered_ = false;
    Rgba currentTint_{1, 1, 1, 1};
    float currentScale_ = 1;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;

    void OnPointerClick(PointerEventData& d) override;
    const char* TypeName() const override { return "Button"; }
};

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Handle<RectTransform> fillRect;    // stretched from the start to the value
    Handle<RectTransform> handleRect;  // placed at the value
    Direction direction = Direction::LeftToRight;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void Awake() override;
    void LateUpdate() override;
    void OnPointerDown(PointerEventData& d) override;
    void OnDrag(PointerEventData& d) override;
    void OnInitializePotentialDrag(PointerEventData& d) override { d.useDragThreshold = false; }

    const char* TypeName() const override { return "Slider"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateFromPointer(const PointerEventData& d);
    float value_ = 0;
};

}  // namespace sandsmash::ui
