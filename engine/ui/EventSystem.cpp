/*
 * Turns touches and the mouse position into calls on the handler interfaces of interface objects.
 * Process is the entry point: for every touch it picks the topmost object, updates hover, then
 * runs Press, Move or Release according to the phase, and finally lets go of pointers that have
 * vanished. Each Pointer remembers between passes what it is over, what it pressed and what it may
 * drag. These are held as handles and fetched again after callbacks, because a handler may destroy
 * objects. EventTrigger, at the end, passes events on to listeners registered by type.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiRender.h"

namespace sandsmash::ui {

namespace {
// Hovering without a touch gets a pointer entry of its own under this id; IsPointerOverGameObject
// likewise takes negative ids to mean the mouse.
constexpr int kHoverPointer = -1;
}

EventSystem& EventSystem::current() {
    static EventSystem system;
    return system;
}

GameObject* EventSystem::currentSelectedGameObject() const { return selected_.Get(); }

// The new selection is stored before either callback runs, so a handler that asks for the current
// selection sees the new object. Selecting the same object again sends nothing.
void EventSystem::SetSelectedGameObject(GameObject* go) {
    GameObject* old = selected_.Get();
    if (old == go) return;
    selected_ = Handle<GameObject>(go);
    ExecuteOn<ISelectHandler>(old, [](ISelectHandler& h) { h.OnDeselect(); });
    ExecuteOn<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
    results.clear();
    std::vector<DrawItem> items;
    CollectGraphics(items);
    // Walked backwards so that the graphic collected last, the one drawn on top, comes first in
    // the results; Pick relies on this order.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Graphic* g = it->graphic;
        GameObject* go = g->gameObject();
        // These tests come before the point test, which has to climb the parents to build a map.
        if (!g->raycastTarget || !go->activeInHierarchy() || !GroupBlocksRaycasts(*go)) continue;
        if (!g->rect().ContainsScreenPoint(data.position)) continue;
        results.push_back({go, g, it->sortingOrder, it->depth, data.position});
    }
}

GameObject* EventSystem::Pick(Vec2 screenPoint) const {
    PointerEventData d;
    d.position = screenPoint;
    std::vector<RaycastResult> hits;
    RaycastAll(d, hits);
    return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject() const { return IsPointerOverGameObject(-1); }

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    if (pointerId < 0) return Pick(Input::mousePosition()) != nullptr;
    const Touch* t = Input::FindTouch(pointerId);
    // An id with no current touch counts as over nothing.
    return t && Pick(t->position) != nullptr;
}

// Finds the entry for this id or adds a fresh one. Entries last only while the pointer is active
// or over something; Process erases the rest.
EventSystem::Pointer& EventSystem::PointerFor(int id) {
    for (auto& p : pointers_)
        if (p.id == id) return p;
    pointers_.push_back({});
    pointers_.back().id = id;
    pointers_.back().data.pointerId = id;
    return pointers_.back();
}

namespace {

void SyncData(PointerEventData& d, GameObject* enter, GameObject* press, GameObject* drag) {
    d.pointerEnter = enter;
    d.pointerPress = press;
    d.pointerDrag = drag;
}

bool IsAncestorOrSelf(const GameObject* a, const GameObject* of) {
    for (const GameObject* g = of; g; g = g->parent())
        if (g == a) return true;
    return false;
}

}  // namespace

void EventSystem::UpdateHover(Pointer& p, GameObject* over) {
    GameObject* old = p.enter.Get();
    if (old == over) return;
    // Exit from the old object up to (not including) the first ancestor shared with the new one.
    std::vector<Handle<GameObject>> exits, enters;
    // Moving from button A to button B in the same panel exits A and enters B, while the panel
    // hears nothing. When the pointer leaves for empty space no ancestor is shared, so the whole
    // chain exits.
    for (GameObject* g = old; g && !IsAncestorOrSelf(g, over); g = g->parent()) exits.emplace_back(g);
    for (GameObject* g = over; g && !IsAncestorOrSelf(g, old); g = g->parent()) enters.emplace_back(g);
    // Both lists are complete and the new state is stored before any callback, so a handler that
    // destroys or moves objects cannot disturb the walk.
    p.enter = Handle<GameObject>(over);
    SyncData(p.data, over, p.press.Get(), p.drag.Get());
    for (auto& h : exits)
        ExecuteOn<IPointerExitHandler>(h.Get(), [&](IPointerExitHandler& x) { x.OnPointerExit(p.data); });
    for (auto& h : enters)
        ExecuteOn<IPointerEnterHandler>(h.Get(), [&](IPointerEnterHandler& x) { x.OnPointerEnter(p.data); });
}

void EventSystem::Press(Pointer& p, GameObject* over) {
    PointerEventData& d = p.data;
    d.pressPosition = d.position;
    d.delta = {};
    d.eligibleForClick = true;
    d.dragging = false;
    d.useDragThreshold = true;
    p.dragging = false;

    // Pressing anything that is not the selected element clears the selection;
    // a selectable then selects itself in its pointer-down.
    if (GetEventHandler<ISelectHandler>(over) != selected_.Get()) SetSelectedGameObject(nullptr);

    GameObject* down = GetEventHandler<IPointerDownHandler>(over);
    // An object that only handles clicks still has to be remembered as pressed, since Release
    // compares it with the click handler under the pointer.
    GameObject* pressed = down ? down : GetEventHandler<IPointerClickHandler>(over);
    GameObject* drag = GetEventHandler<IDragHandler>(over);
    p.press = Handle<GameObject>(pressed);
    p.rawPress = Handle<GameObject>(over);
    p.drag = Handle<GameObject>(drag);
    d.clickCount = 1;
    SyncData(d, over, pressed, drag);
    if (down) ExecuteOn<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // Read from the handle again because the pointer-down handler may have destroyed the drag
    // target. This call precedes any movement, so a handler can clear useDragThreshold here to
    // have its drag start at the first Move.
    if (GameObject* g = p.drag.Get())
        ExecuteOn<IInitializePotentialDragHandler>(
            g, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

// Also runs for a touch that rests, so once a drag has begun its target gets OnDrag on every pass,
// moved or not.
void EventSystem::Move(Pointer& p) {
    PointerEventData& d = p.data;
    GameObject* drag = p.drag.Get();
    if (!drag) return;
    SyncData(d, p.enter.Get(), p.press.Get(), drag);
    if (!p.dragging) {
        // Measured from the press point, not from the last position, so slow movement adds up. The
        // test is skipped once dragging has begun, and returning to the start does not end the
        // drag.
        float dist = Vec2::Distance(d.position, d.pressPosition);
        if (d.useDragThreshold && dist < static_cast<float>(pixelDragThreshold)) return;
        p.dragging = d.dragging = true;
        ExecuteOn<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        // A drag that starts on something else than the pressed object ends that press.
        if (GameObject* pressed = p.press.Get(); pressed && pressed != p.drag.Get()) {
            // Dragging a list by one of its buttons releases the button here and rules out its
            // click. An object that is both pressed and dragged keeps its press.
            ExecuteOn<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            d.eligibleForClick = false;
            p.press.Reset();
            d.pointerPress = nullptr;
        }
    }
    if (GameObject* g = p.drag.Get()) ExecuteOn<IDragHandler>(g, [&](IDragHandler& h) { h.OnDrag(d); });
}

// The order for handlers is pointer up, click, end of drag; the state is cleared last so that all
// three still see it.
void EventSystem::Release(Pointer& p, GameObject* over) {
    PointerEventData& d = p.data;
    GameObject* pressed = p.press.Get();
    SyncData(d, over, pressed, p.drag.Get());
    if (pressed) ExecuteOn<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(over);
    pressed = p.press.Get();  // the up handler may have destroyed it
    // A click needs the pressed object to be the click handler under the pointer at release, so
    // pressing one button and lifting over another clicks neither.
    if (pressed && pressed == clickHandler && d.eligibleForClick)
        ExecuteOn<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    // A press that never passed the threshold gets no OnEndDrag, because it had no OnBeginDrag.
    if (p.dragging)
        if (GameObject* g = p.drag.Get()) ExecuteOn<IEndDragHandler>(g, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    p.press.Reset();
    p.rawPress.Reset();
    p.drag.Reset();
    p.dragging = d.dragging = false;
    d.eligibleForClick = false;
}

void EventSystem::Process() {
    Input::UiReadScope uiReads;  // an overlay that captured the input still gets its taps
    // Every pointer is presumed gone until a touch or the mouse claims it below; those left
    // unclaimed are cleaned up after the loop.
    for (auto& p : pointers_) p.active = false;
    for (const Touch& t : Input::touches()) {
        Pointer& p = PointerFor(t.fingerId);
        p.active = true;
        p.data.position = t.position;
        p.data.delta = t.deltaPosition;
        GameObject* over = Pick(t.position);
        switch (t.phase) {
            case TouchPhase::Began:
                // Hover comes first so that an object hears of the pointer entering before it is
                // pressed.
                UpdateHover(p, over);
                Press(p, over);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                UpdateHover(p, over);
                Move(p);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                UpdateHover(p, over);
                Release(p, over);
                UpdateHover(p, nullptr);  // a lifted finger leaves what it was over
                // With nothing held or hovered any more, the entry is erased at the end of this
                // same pass.
                p.active = false;
                break;
        }
    }
    // The mouse hovers only while there are no touches. When a touch begins, the hover entry is
    // left unclaimed, so the cleanup below sends its exits.
    if (hoverEnabled && Input::touchCount() == 0) {
        Pointer& h = PointerFor(kHoverPointer);
        h.active = true;
        h.data.position = Input::mousePosition();
        UpdateHover(h, Pick(h.data.position));
    }
    for (auto& p : pointers_) {
        // A pointer that vanished without an end (input reset) lets go of what it held.
        if (!p.active && (p.press || p.drag)) Release(p, nullptr);
        // Runs after the release above, so a vanished pointer sends pointer up before its exits.
        if (!p.active && p.enter) UpdateHover(p, nullptr);
    }
    pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(),
                                   [](const Pointer& p) { return !p.active && !p.enter; }),
                    pointers_.end());
}

// Drops everything silently: no exit, pointer up, end of drag or deselect is sent. Hovering stays
// off until hoverEnabled is set again.
void EventSystem::Reset() {
    pointers_.clear();
    selected_.Reset();
    hoverEnabled = false;
}

// ---------------------------------------------------------------- EventTrigger

EventTrigger::Entry& EventTrigger::AddListener(EventTriggerType type,
                                               std::function<void(PointerEventData&)> listener) {
    // Listeners for one type share an entry and are all run by its callback.
    for (auto& e : triggers)
        if (e.eventID == type) {
            e.callback.AddListener(std::move(listener));
            return e;
        }
    triggers.push_back({type, {}});
    triggers.back().callback.AddListener(std::move(listener));
    return triggers.back();
}

void EventTrigger::Fire(EventTriggerType type, PointerEventData& d) {
    // Entries may be added by a listener; walk by index over a fixed count.
    size_t n = triggers.size();
    // The count taken at the start keeps entries added by a listener out of this round; the second
    // test covers a listener that shortens the list.
    for (size_t i = 0; i < n && i < triggers.size(); ++i)
        if (triggers[i].eventID == type) {
            // A copy is invoked because a listener may change triggers, and with it the stored
            // callback, while it is running.
            auto cb = triggers[i].callback;
            cb.Invoke(d);
        }
}

// Counts entries, not listeners: two listeners added for one type show as 1.
void EventTrigger::DumpFields(nlohmann::json& out) const { out["entries"] = triggers.size(); }

}  // namespace sandsmash::ui
