// Pointer, touch, keyboard and wheel input as game code reads it, once per frame.
//
//   if (Input::GetMouseButtonDown(0)) ...          // went down this frame
//   Vec2 p = Input::mousePosition();               // pixels, origin bottom-left
//   for (int i = 0; i < Input::touchCount(); ++i) { Touch t = Input::GetTouch(i); ... }
//   if (Input::GetKeyDown("r") || Input::GetKeyDown(KeyCode::Space)) ...
//   float dx = Input::GetAxis("Mouse X");
//
// The mouse and the first touch are one pointer: pressing the mouse shows up as
// touch fingerId 0, and a touch moves the mouse (the lowest finger drives it),
// so every game plays with either.
//
// Backends (the SDL event pump, the replay player, tests) feed raw events through
// the Feed* functions; BeginFrame turns what was fed into this frame's state. A
// pointer, button or key changes state at most once per frame, so a press and a
// release fed together show as "down" this frame and "up" the next.
#pragma once

#include <string>
#include <vector>

#include "common/Vec.h"

namespace sandsmash {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;       // pixels, origin bottom-left
    Vec2 deltaPosition;  // movement since the previous frame (0 when it began)
    float deltaTime = 0;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

enum class KeyCode : int {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab, Delete,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, Comma, Period, Slash,
    Back,  // the phone's back key (Android AC_BACK)
    Count
};

// Accepts "r", "R", "space", "Space", "left shift", "LeftShift", "alpha1", "1",
// "up", "UpArrow", "escape", "f1", "back" ...; KeyCode::None for an unknown name.
KeyCode KeyCodeFromName(const std::string& name);
const char* KeyName(KeyCode key);

namespace Input {

// ---- pointer ----
bool GetMouseButtonDown(int button);  // 0 primary, 1 secondary, 2 middle
bool GetMouseButton(int button);      // held
bool GetMouseButtonUp(int button);
Vec2 mousePosition();                 // pixels, origin bottom-left
// Where the pointer went during this frame, in the order the events came (a
// quick drag can bring several between two frames): the lead finger's down
// and move positions, or the mouse's. Its last point is mousePosition(); empty
// when the pointer did not move. Pixels, origin bottom-left.
const std::vector<Vec2>& pointerPath();
Vec2 mouseScrollDelta();              // wheel movement of this frame (y up = away from the user)

// ---- touches ----
int touchCount();
Touch GetTouch(int index);            // index in [0, touchCount); a default touch otherwise
const std::vector<Touch>& touches();
// The touch with this finger id this frame, or null.
const Touch* FindTouch(int fingerId);
bool touchFromMouse();                // this frame's touches are the mouse acting as finger 0

// ---- keys ----
bool GetKeyDown(KeyCode key);
bool GetKey(KeyCode key);
bool GetKeyUp(KeyCode key);
bool GetKeyDown(const std::string& name);  // unknown names log one error and read false
bool GetKey(const std::string& name);
bool GetKeyUp(const std::string& name);
bool anyKeyDown();

// ---- axes ----
// "Mouse X" / "Mouse Y": pointer movement of the frame in pixels x 0.1;
// "Mouse ScrollWheel": wheel y x 0.1; "Horizontal" / "Vertical": arrows or WASD, -1..1.
float GetAxis(const std::string& name);
float GetAxisRaw(const std::string& name);

// ---- capture ----
// While captured (a full-screen ad is up), game code reads no buttons, touches,
// keys, wheel or axes; the UI event system reads the real input inside a
// UiReadScope, so the overlay's own buttons still work.
void SetCaptured(bool captured);
bool captured();
struct UiReadScope {
    UiReadScope();
    ~UiReadScope();
    UiReadScope(const UiReadScope&) = delete;
    UiReadScope& operator=(const UiReadScope&) = delete;
};

// ---- for backends and tests ----
void FeedPointerDown(int fingerId, Vec2 position);
void FeedPointerMove(int fingerId, Vec2 position);
void FeedPointerUp(int fingerId);
void FeedPointerCancel(int fingerId);
void FeedMouseMove(Vec2 position);
void FeedMouseButton(int button, bool down, Vec2 position);
void FeedKey(KeyCode key, bool down);
void FeedWheel(Vec2 delta);
// Turns the fed events into this frame's state; call once at the start of a frame.
void BeginFrame(float deltaTime);
// Whether fed events still wait for a later frame (a release after a press).
bool HasPendingEvents();
// Forgets everything (a new run or test).
void Reset();

}  // namespace Input
}  // namespace sandsmash
