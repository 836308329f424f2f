// Pointer events for the user interface.
//
// Once per frame, after Input::BeginFrame, EventSystem::current().Process()
// sends each touch (the mouse is finger 0) through the UI: it ray casts the
// graphics under the pointer (topmost first), and delivers pointer down / up /
// click / enter / exit / drag to the first object up the hierarchy that handles
// each (components implementing the I...Handler interfaces below: Button,
// Slider, EventTrigger, or game components). InstallInputAndUi (UiRender.h)
// wires this into the engine's input step.
//
//   auto& es = ui::EventSystem::current();
//   if (es.IsPointerOverGameObject()) ...        // the mouse (or the leading touch)
//   if (es.IsPointerOverGameObject(touch.fingerId)) ...
//   ui::PointerEventData data;  data.position = Input::mousePosition();
//   std::vector<ui::RaycastResult> hits;  es.RaycastAll(data, hits);
//   GameObject* selected = es.currentSelectedGameObject();
//
// Raycast results and event data hold plain pointers: use them inside the
// function that got them. Order: higher canvas sortingOrder first, then later
// drawn (deeper / later sibling) first.
#pragma once

#include <string>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {
class GameObject;
}

namespace sandsmash::ui {

class Graphic;

struct RaycastResult {
    GameObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    int sortingOrder = 0;  // of the canvas
    int depth = 0;         // draw order; larger is on top
    Vec2 screenPosition;
};

enum class InputButton { Left, Right, Middle };

struct PointerEventData {
    int pointerId = 0;      // finger id (the mouse is 0); -1 reads the mouse position
    Vec2 position;          // screen pixels, origin bottom-left
    Vec2 delta;
    Vec2 pressPosition;
    InputButton button = InputButton::Left;
    GameObject* pointerEnter = nullptr;
    GameObject* pointerPress = nullptr;
    GameObject* pointerDrag = nullptr;
    RaycastResult pointerCurrentRaycast;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    int clickCount = 0;
};

struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
struct IInitializePotentialDragHandler { virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
struct ISelectHandler { virtual ~ISelectHandler() = default; virtual void OnSelect() {} virtual void OnDeselect() {} };

class EventSystem {
public:
    static EventSystem& current();

    GameObject* currentSelectedGameObject() const;
    void SetSelectedGameObject(GameObject* go);

    // Whether the mouse position (or the touch leading the mouse) is over a raycast target.
    bool IsPointerOverGameObject() const;
    // The same for a finger; -1 means the mouse. False when that finger is not down.
    bool IsPointerOverGameObject(int pointerId) const;
    // Every raycast target under data.position, topmost first.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
    // The topmost UI object under a screen point (null when none).
    GameObject* Pick(Vec2 screenPoint) const;

    // Runs this frame's pointer events. Call once per frame after Input::BeginFrame.
    void Process();
    // Forgets pointers and the selection (a new engine, a test).
    void Reset();

    int pixelDragThreshold = 10;
    bool hoverEnabled = false;  // mouse hover (desktop); replays and touches never hover

private:
    struct Pointer {
        int id = 0;
        PointerEventData data;
        Handle<GameObject> enter, press, rawPress, drag;
        bool dragging = false;
        bool active = false;
    };
    Pointer& PointerFor(int id);
    void UpdateHover(Pointer& p, GameObject* over);
    void Press(Pointer& p, GameObject* over);
    void Release(Pointer& p, GameObject* over);
    void Move(Pointer& p);

    std::vector<Pointer> pointers_;
    Handle<GameObject> selected_;
};

// Calls fn on each enabled component of go that implements T; true when any did.
template <class T, class F>
bool ExecuteOn(GameObject* go, F&& fn);
// The first object from go up to the root with an enabled component implementing T.
template <class T>
GameObject* GetEventHandler(GameObject* go);

// Entries of pointer events that call listeners: bind screen areas without a
// component of your own.
//   auto* trig = go->AddComponent<ui::EventTrigger>();
//   trig->AddListener(ui::EventTriggerType::PointerDown, [](ui::PointerEventData&) { ... });
enum class EventTriggerType { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };

class EventTrigger : public Component,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
public:
    struct Entry {
        EventTriggerType eventID;
        Event<PointerEventData&> callback;
    };
    std::vector<Entry> triggers;

    Entry& AddListener(EventTriggerType type, std::function<void(PointerEventData&)> listener);

    void OnPointerDown(PointerEventData& d) override { Fire(EventTriggerType::PointerDown, d); }
    void OnPointerUp(PointerEventData& d) override { Fire(EventTriggerType::PointerUp, d); }
    void OnPointerClick(PointerEventData& d) override { Fire(EventTriggerType::PointerClick, d); }
    void OnPointerEnter(PointerEventData& d) override { Fire(EventTriggerType::PointerEnter, d); }
    void OnPointerExit(PointerEventData& d) override { Fire(EventTriggerType::PointerExit, d); }
    void OnBeginDrag(PointerEventData& d) override { Fire(EventTriggerType::BeginDrag, d); }
    void OnDrag(PointerEventData& d) override { Fire(EventTriggerType::Drag, d); }
    void OnEndDrag(PointerEventData& d) override { Fire(EventTriggerType::EndDrag, d); }

    const char* TypeName() const override { return "EventTrigger"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Fire(EventTriggerType type, PointerEventData& d);
};

}  // namespace sandsmash::ui

#include "engine/core/GameObject.h"

namespace sandsmash::ui {

template <class T, class F>
bool ExecuteOn(GameObject* go, F&& fn) {
    if (!go || !go->activeInHierarchy()) return false;
    // Collect first: a handler may add or remove components.
    std::vector<Handle<Component>> targets;
    for (auto& c : go->components())
        if (dynamic_cast<T*>(c.get()) && c->isActiveAndEnabled()) targets.emplace_back(c.get());
    for (auto& h : targets)
        if (Component* c = h.Get(); c && c->isActiveAndEnabled()) fn(*dynamic_cast<T*>(c));
    return !targets.empty();
}

template <class T>
GameObject* GetEventHandler(GameObject* go) {
    for (GameObject* g = go; g; g = g->parent()) {
        if (!g->activeInHierarchy()) continue;
        for (auto& c : g->components())
            if (dynamic_cast<T*>(c.get()) && c->isActiveAndEnabled()) return g;
    }
    return nullptr;
}

}  // namespace sandsmash::ui
