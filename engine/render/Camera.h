// Cameras: orthographic or perspective views of the world, and the conversions
// between world points, screen pixels (origin bottom-left, like
// Input::mousePosition) and viewport fractions (0..1 over the camera's view).
//
//   Camera* cam = Camera::main();                     // the camera tagged "MainCamera"
//   Vec3 vp = cam->WorldToViewportPoint(p);           // z: distance in front of the camera
//   Vec3 world = cam->ScreenToWorldPoint({x, y, 10}); // a point 10 units in front
//   Ray ray = cam->ScreenPointToRay(Input::mousePosition());
//
// The world is y-up and a camera looks along its transform's forward (+z), so
// a 2D scene's camera sits at negative z looking at the z = 0 plane.
#pragma once

#include <vector>

#include "common/Color.h"
#include "common/Mat4.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/render/Image.h"

namespace sandsmash {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    enum class ClearFlags { SolidColor, Depth, Nothing };

    bool orthographic = true;
    float orthographicSize = 5;   // half the view's height in world units
    float fieldOfView = 60;       // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Rgba backgroundColor = Rgba::Hex(0x2D2A4A);
    ClearFlags clearFlags = ClearFlags::SolidColor;
    float depth = 0;              // cameras draw in order of depth
    RectF rect{0, 0, 1, 1};       // viewport, fractions of the screen
    int cullingMask = -1;         // layers drawn

    // The enabled camera on the active object tagged "MainCamera", or null.
    static Camera* main();
    // Every enabled camera on an active object, in drawing order.
    static std::vector<Camera*> allCameras();

    RectF pixelRect() const;
    float aspect() const;
    Mat4 worldToCameraMatrix() const;  // view: camera space looks down -z
    Mat4 projectionMatrix() const;

    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;   // z: distance from the camera
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 ScreenToViewportPoint(Vec3 screen) const;
    Vec3 ViewportToScreenPoint(Vec3 viewport) const;
    Ray ScreenPointToRay(Vec2 screen) const;
    Ray ViewportPointToRay(Vec2 viewport) const;

    const char* TypeName() const override { return "Camera"; }
    void DumpFields(nlohmann::json& out) const override;
};

// What a scene's camera is made with; the defaults are Camera's own, placed
// where a flat scene's camera stands.
struct CameraSettings {
    const char* name = "Main Camera";
    const char* tag = "MainCamera";  // empty: no tag (a camera Camera::main() must not find)
    GameObject* parent = nullptr;
    Vec3 position{0, 0, -10};        // local, under `parent` if there is one
    bool orthographic = true;
    float orthographicSize = 5;
    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Rgba background = Rgba::Hex(0x2D2A4A);
    float depth = 0;
};

// A new object carrying a camera made with `settings`.
Camera* CreateCamera(const CameraSettings& settings);

}  // namespace sandsmash
