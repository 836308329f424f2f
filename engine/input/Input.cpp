/*
 * Turns raw pointer, mouse, key and wheel events into a per-frame state that game code queries.
 * The Feed functions put events into one shared State; BeginFrame steps the fingers, then the
 * mouse, then the keys, and finally merges the lead finger and the real mouse into one pointer. An
 * event that would change the same finger, button or key a second time in a frame stops its queue
 * there, and the rest waits for the next BeginFrame. Button, touch, key, wheel and axis queries go
 * through View, which answers with an empty state while input is captured. No lock guards the
 * state, so feeding, stepping and reading belong on one thread.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <unordered_map>

#include "engine/core/Log.h"

namespace sandsmash {

// ---------------------------------------------------------------- key names

namespace {

// Aliases are compared with names that went through NormaliseKeyName, so an alias written with a
// capital, a space or an underscore could not be matched.
struct KeyEntry {
    KeyCode code;
    const char* display;
    std::vector<const char*> aliases;  // normalised: lower case, no spaces or underscores
};

// Built once, on the first call. Both name lookups read it, so a key added to KeyCode needs an
// entry here, or its name reads as unknown and KeyName gives "None" for it.
const std::vector<KeyEntry>& KeyTable() {
    static const std::vector<KeyEntry> table = [] {
        std::vector<KeyEntry> t;
        static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                        "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                        "S", "T", "U", "V", "W", "X", "Y", "Z"};
        static const char* lower[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                      "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                      "s", "t", "u", "v", "w", "x", "y", "z"};
        // Counts up from the first letter's code, so A to Z must stay consecutive in KeyCode: i =
        // 3 gives KeyCode::D with the alias "d". The digits and function keys below depend on the
        // same kind of run.
        for (int i = 0; i < 26; ++i)
            t.push_back({KeyCode(int(KeyCode::A) + i), letters[i], {lower[i]}});
        static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const char* alphas[] = {"alpha0", "alpha1", "alpha2", "alpha3", "alpha4",
                                       "alpha5", "alpha6", "alpha7", "alpha8", "alpha9"};
        static const char* alphaDisplay[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                             "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
        for (int i = 0; i < 10; ++i)
            t.push_back({KeyCode(int(KeyCode::Alpha0) + i), alphaDisplay[i], {alphas[i], digits[i]}});
        t.push_back({KeyCode::Space, "Space", {"space"}});
        t.push_back({KeyCode::Return, "Return", {"return", "enter"}});
        t.push_back({KeyCode::Escape, "Escape", {"escape", "esc"}});
        t.push_back({KeyCode::Backspace, "Backspace", {"backspace"}});
        t.push_back({KeyCode::Tab, "Tab", {"tab"}});
        t.push_back({KeyCode::Delete, "Delete", {"delete"}});
        t.push_back({KeyCode::UpArrow, "UpArrow", {"uparrow", "up"}});
        t.push_back({KeyCode::DownArrow, "DownArrow", {"downarrow", "down"}});
        t.push_back({KeyCode::LeftArrow, "LeftArrow", {"leftarrow", "left"}});
        t.push_back({KeyCode::RightArrow, "RightArrow", {"rightarrow", "right"}});
        // A modifier named without a side means the left key, so "shift" does not match the right
        // one.
        t.push_back({KeyCode::LeftShift, "LeftShift", {"leftshift", "shift"}});
        t.push_back({KeyCode::RightShift, "RightShift", {"rightshift"}});
        t.push_back({KeyCode::LeftControl, "LeftControl", {"leftcontrol", "leftctrl", "ctrl", "control"}});
        t.push_back({KeyCode::RightControl, "RightControl", {"rightcontrol", "rightctrl"}});
        t.push_back({KeyCode::LeftAlt, "LeftAlt", {"leftalt", "alt"}});
        t.push_back({KeyCode::RightAlt, "RightAlt", {"rightalt"}});
        static const char* fkeys[] = {"f1", "f2", "f3", "f4", "f5", "f6",
                                      "f7", "f8", "f9", "f10", "f11", "f12"};
        static const char* fdisplay[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                         "F7", "F8", "F9", "F10", "F11", "F12"};
        for (int i = 0; i < 12; ++i) t.push_back({KeyCode(int(KeyCode::F1) + i), fdisplay[i], {fkeys[i]}});
        t.push_back({KeyCode::Minus, "Minus", {"minus", "-"}});
        t.push_back({KeyCode::Equals, "Equals", {"equals", "="}});
        t.push_back({KeyCode::Comma, "Comma", {"comma", ","}});
        t.push_back({KeyCode::Period, "Period", {"period", "."}});
        t.push_back({KeyCode::Slash, "Slash", {"slash", "/"}});
        t.push_back({KeyCode::Back, "Back", {"back", "acback"}});
        return t;
    }();
    return table;
}

// Drops spaces and underscores and lowers the case, so "Left Shift", "left_shift" and "LeftShift"
// all become "leftshift". A name made of nothing else comes out empty and matches no alias.
std::string NormaliseKeyName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '_') continue;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

KeyCode KeyCodeFromName(const std::string& name) {
    static const std::unordered_map<std::string, KeyCode> byName = [] {
        std::unordered_map<std::string, KeyCode> m;
        // A later entry overwrites an earlier one here, so an alias given to two keys would lead
        // to the one further down the table.
        for (const auto& e : KeyTable())
            for (const char* a : e.aliases) m[a] = e.code;
        return m;
    }();
    auto it = byName.find(NormaliseKeyName(name));
    return it == byName.end() ? KeyCode::None : it->second;
}

// Scans the table in order; KeyCode::None, Count and codes with no entry fall through to "None".
const char* KeyName(KeyCode key) {
    for (const auto& e : KeyTable())
        if (e.code == key) return e.display;
    return "None";
}

// ---------------------------------------------------------------- state

namespace {

constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

// Up and Cancel are fed with a zero position that StepFingers does not read; the finger ends where
// it last was.
struct PointerEvent {
    enum Type { Down, Move, Up, Cancel } type;
    Vec2 position;
};

// The queue outlives a frame, as events may wait there, while path, listed and phase are worked
// out anew by StepFingers. A finger is listed if it is down or ended in this frame, which is what
// puts it among the touches.
struct Finger {
    int id = 0;
    bool down = false;
    Vec2 position, previous;
    std::vector<PointerEvent> queue;
    std::vector<Vec2> path;  // the positions it took this frame, in order
    bool listed = false;
    TouchPhase phase = TouchPhase::Began;
};

struct MouseEvent {
    int button;  // -1: a move
    bool down;
    Vec2 position;
};

// In the frame of a press both held and down are true; in the frame of a release up is true and
// held already false.
struct ButtonState {
    bool held = false, down = false, up = false;
};

struct State {
    std::vector<Finger> fingers;  // in the order they first went down
    std::vector<MouseEvent> mouseQueue;
    std::vector<Vec2> mousePath;    // the raw mouse's positions this frame
    std::vector<Vec2> pointerPath;  // the pointer's (lead finger or mouse) this frame
    std::vector<std::pair<KeyCode, bool>> keyQueue;
    Vec2 pendingWheel;

    // Frame state.
    std::array<ButtonState, 3> rawButtons;
    // A copy of rawButtons in which a touch may replace button 0. Keeping the two apart stops a
    // finger from overwriting the real mouse button's held state, which StepMouse compares new
    // events with.
    std::array<ButtonState, 3> buttons;
    Vec2 rawMouse;
    Vec2 mouse, previousMouse, mouseDelta;
    Vec2 wheel;
    std::vector<Touch> touches;
    bool touchFromMouse = false;
    std::array<bool, kKeyCount> keyHeld{}, keyDown{}, keyUp{};
    std::set<std::string> unknownNamesLogged;

    bool captured = false;  // an overlay has the input: game code sees none of it
    // A count and not a flag, so that nested scopes work: the real input stays visible until the
    // outermost one closes.
    int uiReaders = 0;      // UiReadScopes open: the UI still sees the real input
};

State& S() {
    static State s;
    return s;
}

// What the queries answer: the real frame state, or nothing while captured
// (outside the UI's own reading).
const State& View() {
    static const State nothing;
    const State& s = S();
    return s.captured && s.uiReaders == 0 ? nothing : s;
}

// Creates an entry for an id not seen before, even for a stray move or release; StepFingers drops
// it again. The reference holds only until another finger is added, since the vector may move its
// elements.
Finger& FingerFor(int id) {
    auto& fs = S().fingers;
    for (auto& f : fs)
        if (f.id == id) return f;
    fs.push_back({});
    fs.back().id = id;
    return fs.back();
}

// Plays each finger's queue up to its second change of state, then rebuilds the touch list. With
// Down and Up fed together, the first call takes Down, stops at Up with used = 1 and reports
// Began; the second call takes Up and reports Ended.
void StepFingers(float dt) {
    auto& s = S();
    for (auto& f : s.fingers) {
        f.previous = f.position;
        f.path.clear();
        bool transitioned = false, began = false, ended = false, cancelled = false;
        size_t used = 0;
        for (; used < f.queue.size(); ++used) {
            const PointerEvent& e = f.queue[used];
            if (e.type == PointerEvent::Down) {
                // A press of a finger that is already down counts as a move, so it neither
                // restarts the touch nor uses up the frame's one change.
                if (f.down) {
                    f.position = e.position;
                    f.path.push_back(e.position);
                    continue;
                }
                // Leaving the loop without counting this event keeps it and those after it in the
                // queue, in order, for the next frame.
                if (transitioned) break;
                f.down = true;
                transitioned = began = true;
                // Setting previous as well stops the new touch from measuring its movement from
                // where the finger was last lifted.
                f.position = f.previous = e.position;
                f.path.push_back(e.position);
            } else if (e.type == PointerEvent::Move) {
                if (f.down) {
                    f.position = e.position;
                    f.path.push_back(e.position);
                }
            } else {
                // A release of a finger that is not down is consumed without effect.
                if (!f.down) continue;
                if (transitioned) break;
                f.down = false;
                transitioned = ended = true;
                cancelled = e.type == PointerEvent::Cancel;
            }
        }
        f.queue.erase(f.queue.begin(), f.queue.begin() + static_cast<long>(used));
        // An ended finger is listed for this one frame, so that its Ended or Canceled phase can be
        // read.
        f.listed = f.down || ended;
        if (began)
            f.phase = TouchPhase::Began;
        else if (ended)
            f.phase = cancelled ? TouchPhase::Canceled : TouchPhase::Ended;
        else
            f.phase = f.position == f.previous ? TouchPhase::Stationary : TouchPhase::Moved;
    }
    // Fingers that are up with nothing left to do are forgotten.
    s.fingers.erase(std::remove_if(s.fingers.begin(), s.fingers.end(),
                                   [](const Finger& f) { return !f.listed && f.queue.empty(); }),
                    s.fingers.end());
    s.touches.clear();
    for (const auto& f : s.fingers) {
        if (!f.listed) continue;
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        // On the Ended frame this still holds the movement made just before the release, as moves
        // and the release can be taken in one frame.
        t.deltaPosition = f.phase == TouchPhase::Began ? Vec2{} : f.position - f.previous;
        t.deltaTime = dt;
        t.phase = f.phase;
        s.touches.push_back(t);
    }
}

// Unlike the fingers, the three buttons share one queue, so a waiting event also holds back the
// other buttons and keeps their order. Press left, release left, press right gives left down in
// the first frame, then left up and right down in the second.
void StepMouse() {
    auto& s = S();
    std::array<bool, 3> transitioned{};
    for (auto& b : s.rawButtons) b.down = b.up = false;
    s.mousePath.clear();
    size_t used = 0;
    for (; used < s.mouseQueue.size(); ++used) {
        const MouseEvent& e = s.mouseQueue[used];
        s.rawMouse = e.position;
        s.mousePath.push_back(e.position);
        // Moves end here; their button of -1 must not reach the array index below.
        if (e.button < 0) continue;
        ButtonState& b = s.rawButtons[e.button];
        // A repeated press or release changes nothing and must not count as the button's change
        // for this frame.
        if (b.held == e.down) continue;
        if (transitioned[e.button]) break;
        transitioned[e.button] = true;
        b.held = e.down;
        (e.down ? b.down : b.up) = true;
    }
    s.mouseQueue.erase(s.mouseQueue.begin(), s.mouseQueue.begin() + static_cast<long>(used));
}

// Works like StepMouse, with one queue for the whole keyboard. The codes index the arrays
// unchecked, which relies on FeedKey turning away None and Count.
void StepKeys() {
    auto& s = S();
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    std::array<bool, kKeyCount> transitioned{};
    size_t used = 0;
    for (; used < s.keyQueue.size(); ++used) {
        auto [key, down] = s.keyQueue[used];
        int k = static_cast<int>(key);
        // Auto-repeat presses of a held key end here, so keyDown is true only in the frame where
        // the key first went down.
        if (s.keyHeld[k] == down) continue;
        if (transitioned[k]) break;
        transitioned[k] = true;
        s.keyHeld[k] = down;
        (down ? s.keyDown : s.keyUp)[k] = true;
    }
    s.keyQueue.erase(s.keyQueue.begin(), s.keyQueue.begin() + static_cast<long>(used));
}

// Gives -1 for a button outside 0 to 2, so callers can test it before they index the three-button
// arrays.
int ButtonIndex(int button) { return button >= 0 && button < 3 ? button : -1; }

// The insert succeeds the first time a spelling is seen, so a query made each frame logs a bad
// name once. The set holds names as written: "Foo" and "foo" are logged separately.
KeyCode Lookup(const std::string& name) {
    KeyCode k = KeyCodeFromName(name);
    if (k == KeyCode::None && S().unknownNamesLogged.insert(name).second)
        Log::Error("Input Key named: %s is unknown", name.c_str());
    return k;
}

}  // namespace

namespace Input {

// The three steps must come first, as the merge below reads the touches, raw buttons and raw mouse
// they leave behind.
void BeginFrame(float dt) {
    auto& s = S();
    StepFingers(dt);
    StepMouse();
    StepKeys();
    // Wheel movement is summed between frames and shown for one: two feeds of 1 read as 2, then 0
    // in the next frame.
    s.wheel = s.pendingWheel;
    s.pendingWheel = {};
    // Must be saved before either branch below moves the mouse, or mouseDelta would come out as
    // zero.
    s.previousMouse = s.mouse;

    bool pointerJumped = false;
    s.buttons = s.rawButtons;
    if (!s.touches.empty()) {
        // The lowest finger drives the mouse; the real mouse keeps its other buttons.
        const Touch* lead = &s.touches.front();
        for (const auto& t : s.touches)
            if (t.fingerId < lead->fingerId) lead = &t;
        // Button 0 is derived from the lead touch's phase and keeps the same rule as ButtonState:
        // held on the press frame, not on the release frame.
        ButtonState& b = s.buttons[0];
        b.down = lead->phase == TouchPhase::Began;
        b.up = lead->phase == TouchPhase::Ended || lead->phase == TouchPhase::Canceled;
        b.held = !b.up;
        // The raw mouse moves along too, so the pointer stays where the finger was lifted and does
        // not spring back to an older mouse position.
        s.mouse = s.rawMouse = lead->position;
        // A new finger can land far from the old pointer; that distance is no drag, so mouseDelta
        // is set to zero below.
        pointerJumped = b.down;
        s.touchFromMouse = false;
        for (const auto& f : s.fingers)
            if (f.id == lead->fingerId) s.pointerPath = f.path;
    } else {
        s.mouse = s.rawMouse;
        s.pointerPath = s.mousePath;
        const ButtonState& b = s.buttons[0];
        s.touchFromMouse = b.held || b.up;
        if (s.touchFromMouse) {
            Touch t;
            t.fingerId = 0;
            t.position = s.mouse;
            // Zero on the press frame even if the mouse moved, as for a real touch; mouseDelta
            // below still reports that movement.
            t.deltaPosition = b.down ? Vec2{} : s.mouse - s.previousMouse;
            t.deltaTime = dt;
            t.phase = b.down ? TouchPhase::Began
                      : b.up ? TouchPhase::Ended
                             : (t.deltaPosition == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved);
            s.touches.push_back(t);
        }
    }
    s.mouseDelta = pointerJumped ? Vec2{} : s.mouse - s.previousMouse;
}

// Fed wheel movement is not counted here, because the next BeginFrame takes it whole.
bool HasPendingEvents() {
    const auto& s = S();
    if (!s.mouseQueue.empty() || !s.keyQueue.empty()) return true;
    for (const auto& f : s.fingers)
        if (!f.queue.empty()) return true;
    return false;
}

// Events are still taken in and stepped while captured; only what View shows changes. A key held
// throughout therefore reads as held again once capture ends.
void SetCaptured(bool captured) { S().captured = captured; }
bool captured() { return S().captured; }
UiReadScope::UiReadScope() { ++S().uiReaders; }
UiReadScope::~UiReadScope() { --S().uiReaders; }

// Keeps the set of logged names, so a new run does not repeat old errors. It also clears the
// capture flag and the scope count, so call it with no UiReadScope open, or that scope's
// destructor would take the count to -1.
void Reset() {
    auto& s = S();
    auto logged = std::move(s.unknownNamesLogged);
    s = State{};
    s.unknownNamesLogged = std::move(logged);
}

void FeedPointerDown(int fingerId, Vec2 p) { FingerFor(fingerId).queue.push_back({PointerEvent::Down, p}); }
void FeedPointerMove(int fingerId, Vec2 p) { FingerFor(fingerId).queue.push_back({PointerEvent::Move, p}); }
void FeedPointerUp(int fingerId) { FingerFor(fingerId).queue.push_back({PointerEvent::Up, {}}); }
void FeedPointerCancel(int fingerId) { FingerFor(fingerId).queue.push_back({PointerEvent::Cancel, {}}); }
void FeedMouseMove(Vec2 p) { S().mouseQueue.push_back({-1, false, p}); }
void FeedMouseButton(int button, bool down, Vec2 p) {
    // Dropped here because StepMouse uses the button as an array index without a check.
    if (ButtonIndex(button) < 0) return;
    S().mouseQueue.push_back({button, down, p});
}
void FeedKey(KeyCode key, bool down) {
    if (key == KeyCode::None || key == KeyCode::Count) return;
    S().keyQueue.push_back({key, down});
}
void FeedWheel(Vec2 delta) { S().pendingWheel += delta; }

bool GetMouseButtonDown(int button) {
    int i = ButtonIndex(button);
    return i >= 0 && View().buttons[i].down;
}
bool GetMouseButton(int button) {
    int i = ButtonIndex(button);
    return i >= 0 && View().buttons[i].held;
}
bool GetMouseButtonUp(int button) {
    int i = ButtonIndex(button);
    return i >= 0 && View().buttons[i].up;
}
// The position and the path below read the real state, not View, so they keep following the
// pointer during capture.
Vec2 mousePosition() { return S().mouse; }
const std::vector<Vec2>& pointerPath() { return S().pointerPath; }
Vec2 mouseScrollDelta() { return View().wheel; }

int touchCount() { return static_cast<int>(View().touches.size()); }
Touch GetTouch(int index) {
    const auto& t = View().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) return {};
    return t[index];
}
const std::vector<Touch>& touches() { return View().touches; }
// The pointer leads into the frame's touch list, which BeginFrame rebuilds; look the finger up
// again each frame and do not keep it.
const Touch* FindTouch(int fingerId) {
    for (const auto& t : View().touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}
bool touchFromMouse() { return View().touchFromMouse; }

// The test k > 0 makes KeyCode::None read false, which is how an unknown name passed through
// Lookup gets its answer.
bool GetKeyDown(KeyCode key) {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeyCount && View().keyDown[k];
}
bool GetKey(KeyCode key) {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeyCount && View().keyHeld[k];
}
bool GetKeyUp(KeyCode key) {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeyCount && View().keyUp[k];
}
bool GetKeyDown(const std::string& name) { return GetKeyDown(Lookup(name)); }
bool GetKey(const std::string& name) { return GetKey(Lookup(name)); }
bool GetKeyUp(const std::string& name) { return GetKeyUp(Lookup(name)); }
// Mouse buttons count as well, and so does a touch, since the lead finger's press shows as button
// 0.
bool anyKeyDown() {
    const auto& s = View();
    for (bool d : s.keyDown)
        if (d) return true;
    for (const auto& b : s.buttons)
        if (b.down) return true;
    return false;
}

float GetAxisRaw(const std::string& name) {
    const auto& s = View();
    // A pointer movement of 30 pixels in the frame gives 3.
    if (name == "Mouse X") return s.mouseDelta.x * 0.1f;
    if (name == "Mouse Y") return s.mouseDelta.y * 0.1f;
    if (name == "Mouse ScrollWheel") return s.wheel.y * 0.1f;
    if (name == "Horizontal") {
        float v = 0;
        // The two keys of one direction do not add up, and opposite directions cancel: Right with
        // D gives 1, Right with Left gives 0.
        if (GetKey(KeyCode::RightArrow) || GetKey(KeyCode::D)) v += 1;
        if (GetKey(KeyCode::LeftArrow) || GetKey(KeyCode::A)) v -= 1;
        return v;
    }
    if (name == "Vertical") {
        float v = 0;
        if (GetKey(KeyCode::UpArrow) || GetKey(KeyCode::W)) v += 1;
        if (GetKey(KeyCode::DownArrow) || GetKey(KeyCode::S)) v -= 1;
        return v;
    }
    // The prefix keeps axis names apart from key names in the shared set, so an error for one does
    // not silence the other.
    if (S().unknownNamesLogged.insert("axis:" + name).second)
        Log::Error("Input Axis %s is not setup.", name.c_str());
    return 0;
}

// No smoothing is applied; both calls give the same value.
float GetAxis(const std::string& name) { return GetAxisRaw(name); }

}  // namespace Input
}  // namespace sandsmash
