/*
 * Turns pointer movement into painted or erased cells, and handles the picks of material, eraser
 * and brush size. Update converts screen points to fractions of the grid, BrushStep turns those
 * into cells, and lineDrawing walks between two cells and passes each one to ParticleLogic. The
 * previous cell and the flags for touch, press, gesture and painting carry a stroke from one frame
 * to the next, so BrushStep expects one call per frame. The pick methods change numKeyPressed,
 * EreasePressed and thickness, which later strokes read.
 */
#include "sandbox/DrawParticles.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Selectable.h"
#include "sandbox/BrushGeometry.h"
#include "sandsim/ParticleLogic.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/RewardedOffer.h"

namespace sandsmash {

namespace {

const char* BoolText(bool b) { return b ? "True" : "False"; }

// An object as the engine's console prints it: its name and its type.
std::string ObjectText(const ParticleObject* m) {
    return m ? m->name + " (ParticleObject)" : std::string("null");
}

}  // namespace

void DrawParticles::Awake() {
    cam = Camera::main();
    previousMousePos = currentMousePos;
}

void DrawParticles::Start() { UILayer = LayerMask::NameToLayer("UI"); }

void DrawParticles::Update() {
    // The path's last point is the pointer itself.
    const std::vector<Vec2>& path = Input::pointerPath();
    pathViewports_.clear();
    // Testing i + 1 keeps an empty path safe from the unsigned wrap that size() - 1 would give.
    for (size_t i = 0; i + 1 < path.size(); ++i) pathViewports_.push_back(ScreenToGridViewport(path[i]));
    BrushStep(PointerViewport(), pathViewports_);
}

Vec2 DrawParticles::PointerViewport() const { return ScreenToGridViewport(Input::mousePosition()); }

Vec2 DrawParticles::ScreenToGridViewport(Vec2 screen) const {
    if (const Camera* c = cam.Get()) {
        const Vec3 viewport = c->ScreenToViewportPoint({screen.x, screen.y, 0});
        // The camera's 0..1 position is scaled into the visible part of the grid: with x = 0.25
        // and width = 0.5, a viewport x of 0.5 gives 0.5 and 1 gives 0.75.
        return {viewOfGrid.x + viewport.x * viewOfGrid.width, viewOfGrid.y + viewport.y * viewOfGrid.height};
    }
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // A screen without size maps to 0 instead of dividing by zero.
    return {w > 0 ? screen.x / w : 0.0f, h > 0 ? screen.y / h : 0.0f};
}

void DrawParticles::BrushStep(Vec2 viewport, const std::vector<Vec2>& path) {
    ParticleLogic* logic = particleLogic.Get();
    if (!logic || !logic->isSetUp()) return;
    const int W = logic->simWidth, H = logic->simHeight;
    const Vec2i cell = brush::ViewportToCell(viewport, W, H);
    // Where this frame's pointer went before it ended at `cell`.
    pathCells_.clear();
    for (const Vec2 p : path) pathCells_.push_back(brush::ViewportToCell(p, W, H));

    // The right and top edges map to W and H, and CellReport reads the cell directly, so those are
    // kept out here.
    if (Input::GetKeyDown(KeyCode::Space) && cell.x < W && cell.y < H)
        Log::Info("%s", CellReport(*logic, cell.x, cell.y).c_str());

    // A finger that comes down starts its own stroke where it lands: unlike a
    // mouse, which hovers there first, it would otherwise join the end of the
    // last touch to this one across the canvas.
    const bool touching = Input::touchCount() > 0 && !Input::touchFromMouse();
    // Must run before wasTouching_ is updated, or a new touch would never be noticed. The stroke
    // then begins at the first cell passed this frame, or at the current cell when there is no
    // path.
    if (brush::RestartsStroke(previousMousePos, W, H) || (touching && !wasTouching_))
        previousMousePos = pathCells_.empty() ? cell : pathCells_.front();
    wasTouching_ = touching;
    currentMousePos = cell;

    bool primary = Input::GetMouseButton(0) || Input::touchCount() > 0;
    bool secondary = !primary && Input::GetMouseButton(1);
    // Kept apart from primary and secondary, which are cleared below: a blocked press still counts
    // as held, so it is not taken for a new one in the next frame.
    const bool pressed = primary || secondary;
    if (!paintUnderUI && pressed) {
        // A press that starts on a widget never paints, also after the widget
        // has gone (a panel closed by the press's own release).
        const bool overUI = IsPointerOverUIElement();
        // Decided only in the first frame of a press, so a stroke begun on the canvas resumes
        // after crossing a widget.
        if (!wasPressed_) pressStartedOnUI_ = overUI;
        if (overUI || pressStartedOnUI_) primary = secondary = false;
    }
    if (pauseForGestures) {
        // One remaining finger changes nothing: touch counts 2, 1, 0 pause, stay paused, then
        // release.
        if (Input::touchCount() >= 2) gesture_ = true;
        else if (Input::touchCount() == 0) gesture_ = false;
        if (gesture_) primary = secondary = false;
    }
    if (!pressed) pressStartedOnUI_ = false;
    wasPressed_ = pressed;
    const bool painting = primary || secondary;
    if (painting) {
        const bool create = primary && !EreasePressed;
        // Segment by segment along the path, so a quick drag paints where the finger went.
        Vec2i from = previousMousePos;
        bool moved = false, first = true;
        // The current cell closes the path, so the loop has at least one target even without
        // intermediate points.
        pathCells_.push_back(currentMousePos);
        for (const Vec2i to : pathCells_) {
            // Repeated cells are skipped, but the first target is drawn even if the pointer rests.
            // From (5,5) with targets (5,5), (5,5), (7,5): one dot, a skip, then a line to (7,5).
            if (to == from && !first) continue;
            // Each cell of the disc draws its own parallel line, which gives the stroke its width
            // without gaps between frames.
            brush::ForEachDiscOffset(thickness, [&](int dx, int dy) {
                lineDrawing(from.x + dx, from.y + dy, to.x + dx, to.y + dy, create);
            });
            moved = moved || !(from == to);
            first = false;
            from = to;
        }
        // A held pointer that stays in its cell does not renew the frame number, so strokeSounds
        // turns false until it moves again.
        if (moved || !wasPainting_) soundFrame_ = Time::frameCount();
        strokeErased_ = !create;
    }
    wasPainting_ = painting;

    // After the stroke, so R also removes what this frame painted.
    if (Input::GetKeyDown(KeyCode::R)) ClearGrid(*logic);

    // Also runs when nothing was painted, so a mouse press starts from where the pointer last
    // hovered.
    previousMousePos = currentMousePos;
}

// Only this frame's stroke counts: a brush that stops running (disabled, or
// its world gone) leaves no stroke sounding.
bool DrawParticles::strokeSounds() const { return soundFrame_ == Time::frameCount(); }

void DrawParticles::ClearGrid(ParticleLogic& logic) {
    const int w = logic.particles.width(), h = logic.particles.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) logic.DeleteParticle(x, y);
}

// The caller must pass a cell inside the grid, since it is read without a check here.
std::string DrawParticles::CellReport(const ParticleLogic& logic, int x, int y) {
    const Particle& p = logic.particles(x, y);
    const Vec2i c = logic.ChunkAtPosition(x, y);
    const Chunk& chunk = logic.chunks(c.x, c.y);
    return FormatString(
        "Pos: (%d, %d); Name: %s; Particle updated: %s; WasChunkUpdated(): %s; C upd: %s; Cupd last %s",
        x, y, ObjectText(logic.ParticleObjectFromType(p.type)).c_str(), BoolText(p.hasBeenUpdated),
        BoolText(logic.WasChunkUpdated(x, y)), BoolText(chunk.updated), BoolText(chunk.updatedLastFrame));
}

void DrawParticles::lineDrawing(int x0, int y0, int x1, int y1, bool create) {
    ParticleLogic* logic = particleLogic.Get();
    if (!logic) return;
    if (create) {
        // Without a valid selection nothing is painted; erasing needs none. The negative test
        // comes before the cast to an unsigned type.
        if (numKeyPressed < 0 || static_cast<size_t>(numKeyPressed) >= particleObjects.size() ||
            !particleObjects[numKeyPressed])
            return;
        // The index is a place in the button list, while the type is the material's own number;
        // the two need not match.
        const uint8_t type = particleObjects[numKeyPressed]->type;
        brush::BresenhamLine(x0, y0, x1, y1, [&](int x, int y) { logic->CreateParticle(type, x, y, false); });
    } else {
        brush::BresenhamLine(x0, y0, x1, y1, [&](int x, int y) { logic->DeleteParticle(x, y); });
    }
}

void DrawParticles::GetAlphaInput(int number) {
    PreferenceStore& prefs = Prefs();
    const int32_t picks = prefs.GetInt(kPickCounterKey) + 1;
    prefs.SetInt(kPickCounterKey, picks);
    // With 5 stored, this pick makes 6: the panel opens and the count returns to 0, so the next
    // five picks select again.
    if (picks > 5) {
        // This pick only opens the panel: material and erase mode stay.
        if (GameObject* panel = UnlockAction.Get()) panel->SetActive(true);
        prefs.SetInt(kPickCounterKey, 0);
        return;
    }
    numKeyPressed = static_cast<int8_t>(number);
    // The roots count as their own material only if rootsIndex points at an existing entry;
    // otherwise picks 12 and 13 share material 3.
    const bool ownRoots = rootsIndex >= 0 && static_cast<size_t>(rootsIndex) < particleObjects.size() &&
                          particleObjects[rootsIndex];
    if (number == 13 && ownRoots) {
        numKeyPressed = static_cast<int8_t>(rootsIndex);
    } else if ((number == 12 || number == 13) && particleObjects.size() > 3 && particleObjects[3]) {
        numKeyPressed = 3;
        // The texture belongs to the shared material object, not to the brush, so the change
        // reaches beyond the next stroke.
        particleObjects[3]->texture = number == 12 ? TreeUp : TreeDown;
    } else if (number == 12 || number == 13) {
        numKeyPressed = 3;
    }
    EreasePressed = number == 11;
    // Runs after the special cases because they may set 3 on a shorter list: with two materials, 3
    // becomes 1.
    ClampSelection();
    LogSelection();
}

void DrawParticles::ClampSelection() {
    const int last = static_cast<int>(particleObjects.size()) - 1;
    // For an empty list last is -1, and the inner max keeps the upper bound at 0, since clamp
    // needs low <= high. Index 0 then has no entry, so readers still check the size.
    numKeyPressed = static_cast<int8_t>(std::clamp<int>(numKeyPressed, 0, std::max(last, 0)));
}

void DrawParticles::LogSelection() const {
    // A negative index becomes a huge size_t, so this one comparison rejects both ends.
    if (static_cast<size_t>(numKeyPressed) >= particleObjects.size() || !particleObjects[numKeyPressed]) return;
    Log::Info("Selected %s", particleObjects[numKeyPressed]->name.c_str());
}

void DrawParticles::WatchAdToUnlock() {
    // The listener outlives this scene if nobody replaces it: bound through a handle.
    kit::OfferRewardedVideo(ui::Call(this, [](DrawParticles& d) { d.CompleteMethod(); }),
                            "DrawParticles: no rewarded-ad controller is running; the unlock panel stays open");
}

void DrawParticles::CompleteMethod() {
    // Only hides the panel; GetAlphaInput already reset the pick count when it opened it.
    if (GameObject* panel = UnlockAction.Get()) panel->SetActive(false);
}

void DrawParticles::GetScrollThickness(const ui::Slider& slider) { GetScrollThickness(slider.value()); }

void DrawParticles::GetScrollThickness(float sliderValue) {
    // Truncates toward zero; values beyond the int range saturate instead of overflowing.
    if (!(sliderValue == sliderValue)) sliderValue = 0;
    // The limit is the largest float below 2^31; the int maximum itself would round up to
    // 2147483648, which does not fit. Within range 4.9 gives 4.
    sliderValue = std::clamp(sliderValue, -2147483520.0f, 2147483520.0f);
    thickness = static_cast<int32_t>(sliderValue);
}

void DrawParticles::GetScrollInput() {
    if (Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::LeftControl)) return;
    const float wheel = Input::mouseScrollDelta().y;
    // Counted in int so that a step past 127 can be clamped before narrowing. The wheel moves one
    // material per call, whatever its distance, and stops at the ends of the list.
    int index = numKeyPressed;
    if (wheel < 0 && numKeyPressed >= 0) --index;
    else if (wheel > 0) ++index;
    else return;
    numKeyPressed = static_cast<int8_t>(std::clamp(index, -128, 127));
    ClampSelection();
    LogSelection();
}

// Uses the raw screen position, not the grid viewport, because widgets are hit in screen space.
std::vector<ui::RaycastResult> DrawParticles::GetEventSystemRaycastResults() const {
    ui::PointerEventData eventData;
    eventData.position = Input::mousePosition();
    std::vector<ui::RaycastResult> results;
    ui::EventSystem::current().RaycastAll(eventData, results);
    return results;
}

bool DrawParticles::IsPointerOverUIElement() const {
    return IsPointerOverUIElement(GetEventSystemRaycastResults());
}

bool DrawParticles::IsPointerOverUIElement(const std::vector<ui::RaycastResult>& eventSystemRaycastResults) const {
    // Looks through every hit, not just the first, so a UI object counts even when something on
    // another layer is listed ahead of it.
    for (const ui::RaycastResult& hit : eventSystemRaycastResults)
        if (hit.gameObject && hit.gameObject->layer == UILayer) return true;
    return false;
}

void DrawParticles::DumpFields(nlohmann::json& out) const {
    out["thickness"] = thickness;
    out["numKeyPressed"] = numKeyPressed;
    out["EreasePressed"] = EreasePressed;
    out["previousMousePos"] = {previousMousePos.x, previousMousePos.y};
    out["currentMousePos"] = {currentMousePos.x, currentMousePos.y};
    // Writes the number of materials, not their contents.
    out["materials"] = particleObjects.size();
}

}  // namespace sandsmash
