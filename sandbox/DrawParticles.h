// DrawParticles: the sandbox brush. Every frame it maps the pointer to a cell
// of the falling-sand grid and, while the primary button or a touch is down,
// paints the selected material (or erases, in erase mode) along the path from
// last frame's cell through every place the pointer passed during the frame
// (Input::pointerPath: a quick drag brings several) to this frame's, with a
// disc of `thickness` cells across;
// the secondary mouse button always erases. R clears the grid (after the
// stroke of the same frame) and Space logs the state of the cell under the
// pointer.
//
// Scene wiring: the material buttons call GetAlphaInput(number) (0..10 a
// material by index, 11 the eraser, 12 material 3 with the look TreeUp, 13 the
// roots: the material at `rootsIndex`, or without one material 3 with the look
// TreeDown); every sixth pick opens `UnlockAction` instead (the counter
// "SandBoxSelect" is stored), whose button calls WatchAdToUnlock. The
// thickness slider calls GetScrollThickness.
//
// The brush changes cells only through ParticleLogic::CreateParticle and
// DeleteParticle, which ignore cells outside the grid; the brush passes such
// cells freely (the right and top edges map one cell outside).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/StoredKeys.h"
#include "engine/render/Image.h"
#include "engine/ui/EventSystem.h"

namespace sandsmash {

class Camera;
class GameObject;
class ParticleLogic;
class ParticleObject;

namespace ui {
class Slider;
}

class DrawParticles : public Component {
public:
    // ---- scene data ----
    std::shared_ptr<Image> TreeUp;    // first look of the material at index 3
    std::shared_ptr<Image> TreeDown;  // second look of the material at index 3
    Handle<GameObject> UnlockAction;  // the unlock panel; inactive while painting
    Handle<ParticleLogic> particleLogic;
    std::vector<ParticleObject*> particleObjects;  // in button order
    // The roots as a material of their own, wearing TreeDown for good: swapping
    // the one tree material's picture redrew every tree cell already painted.
    // -1: the swap.
    int rootsIndex = -1;
    // When false, a frame whose pointer is over a UI element (layer `UILayer`)
    // paints nothing, so pressing a toolbar button does not also paint under it.
    // True keeps the tool's original behaviour: painting goes on under widgets.
    bool paintUnderUI = true;
    // The part of the grid the camera shows, as fractions of the grid (x, y,
    // width, height): the pointer's viewport position maps into it. The whole
    // grid unless a view pans and zooms over a larger world.
    RectF viewOfGrid{0, 0, 1, 1};
    // Two fingers are a gesture of the view (pan and zoom), not paint: with
    // this set, a second finger stops the stroke until every finger is up.
    bool pauseForGestures = false;

    // ---- state ----
    int32_t thickness = 1;
    int8_t numKeyPressed = 0;
    Handle<Camera> cam;
    Vec2i previousMousePos;
    Vec2i currentMousePos;
    int32_t UILayer = -1;
    bool EreasePressed = false;

    static constexpr const char* kPickCounterKey = StoredKeys::kSandBoxSelect;

    void Awake() override;
    void Start() override;
    void Update() override;

    // One frame of the brush for a pointer at this viewport point: the debug
    // line, stroke restart, the stroke, the clear key and the hand-over of the
    // pointer cell to the next frame. `path`: the viewport points the pointer
    // passed this frame before it (in order; a new touch starts its stroke at
    // the first). Update feeds it the camera's view of the pointer; tests call
    // it directly.
    void BrushStep(Vec2 viewport, const std::vector<Vec2>& path = {});
    // The pointer in the viewport of `cam` (of the whole screen when there is no camera).
    Vec2 PointerViewport() const;
    // A screen point (pixels) in the same viewport terms.
    Vec2 ScreenToGridViewport(Vec2 screen) const;
    bool gesture_ = false;

    void GetAlphaInput(int number);
    void WatchAdToUnlock();
    void CompleteMethod();
    void GetScrollThickness(const ui::Slider& slider);
    void GetScrollThickness(float sliderValue);
    void GetScrollInput();
    void lineDrawing(int x0, int y0, int x1, int y1, bool create);

    bool IsPointerOverUIElement() const;
    bool IsPointerOverUIElement(const std::vector<ui::RaycastResult>& eventSystemRaycastResults) const;
    std::vector<ui::RaycastResult> GetEventSystemRaycastResults() const;

    // The debug line for cell (x, y) inside the grid, as Space writes it.
    static std::string CellReport(const ParticleLogic& logic, int x, int y);

    // This frame's stroke changed cells and it moved (or a press began): what
    // the paint sound follows. Erased: the stroke took cells away.
    bool strokeSounds() const;
    bool lastStrokeErased() const { return strokeErased_; }

    const char* TypeName() const override { return "DrawParticles"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    bool wasTouching_ = false;      // a real finger was down last frame
    bool wasPressed_ = false;       // anything pressed last frame
    bool pressStartedOnUI_ = false; // this press began over a widget
    bool wasPainting_ = false;      // last frame's stroke changed cells
    int64_t soundFrame_ = -1;       // the frame whose stroke started or moved
    bool strokeErased_ = false;
    std::vector<Vec2> pathViewports_;  // Update's copy of this frame's pointer path
    std::vector<Vec2i> pathCells_;     // the stroke's cells of this frame, in order
    void ClampSelection();
    void LogSelection() const;
    void ClearGrid(ParticleLogic& logic);
};

}  // namespace sandsmash
