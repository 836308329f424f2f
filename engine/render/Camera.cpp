/*
 * Creates and looks up cameras, builds their view and projection matrices, and converts points
 * between world, viewport and screen space. Conversions go through viewport space, where 0 to 1
 * spans the camera's pixel rectangle, and the screen versions only add the step to or from pixels.
 * Through every conversion z carries the distance in front of the camera, so a result can be
 * passed back the other way. Nothing is cached: matrices and aspect are worked out from the
 * current transform, fields and screen size on each call.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"

namespace sandsmash {

Camera* CreateCamera(const CameraSettings& settings) {
    GameObject* go = GameObject::Create(settings.name, settings.parent);
    // A null or empty tag leaves the new object's own tag in place.
    if (settings.tag && *settings.tag) go->tag = settings.tag;
    go->transform.localPosition = settings.position;
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = settings.orthographic;
    cam->orthographicSize = settings.orthographicSize;
    cam->fieldOfView = settings.fieldOfView;
    cam->nearClipPlane = settings.nearClipPlane;
    cam->farClipPlane = settings.farClipPlane;
    cam->backgroundColor = settings.background;
    cam->depth = settings.depth;
    return cam;
}

Camera* Camera::main() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    for (GameObject* go : e->FindGameObjectsWithTag("MainCamera"))
        if (auto* c = go->GetComponent<Camera>(); c && c->enabled()) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    if (Engine* e = Engine::Current()) {
        e->ForEachObject([&](GameObject& go) {
            if (!go.activeInHierarchy()) return;
            for (auto& c : go.components())
                if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->enabled()) out.push_back(cam);
        });
    }
    // The sort is stable, so cameras of equal depth keep the order in which the objects were
    // visited.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

RectF Camera::pixelRect() const {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // rect holds fractions of the screen: x 0.5 and width 0.5 on a screen 800 wide give x 400 and
    // width 400.
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
    RectF r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // Without scale: a scaled camera object does not stretch the view.
    Mat4 camToWorld = Mat4::TRS(t.position(), t.rotation(), Vec3::One());
    // The z flip makes points ahead of the camera negative in view space: one 5 units along its
    // local +z gets z = -5. The conversions below rely on this sign when they negate z.
    return Mat4::Scale({1, 1, -1}) * camToWorld.Inverse();
}

Mat4 Camera::projectionMatrix() const {
    float a = aspect();
    // orthographicSize is half the visible height: size 5 with aspect 2 shows 20 by 10 units.
    if (orthographic)
        return Mat4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                           nearClipPlane, farClipPlane);
    return Mat4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Mat4 view = worldToCameraMatrix();
    Vec3 v = view.MultiplyPoint(world);
    float x, y;
    if (orthographic) {
        float a = aspect();
        x = v.x / (orthographicSize * a);
        y = v.y / orthographicSize;
    } else {
        // Dividing by 360 rather than 180 gives half the vertical angle in radians, so 90 degrees
        // yields f = 1.
        float f = 1.0f / std::tan(fieldOfView * 3.14159265358979f / 360.0f);
        float d = -v.z;
        // Keeps a point in the camera's own plane from dividing by zero. Points behind keep a
        // negative d, which mirrors x and y, so callers must check that the returned z is
        // positive.
        if (std::fabs(d) < 1e-9f) d = 1e-9f;
        x = v.x * f / aspect() / d;
        y = v.y * f / d;
    }
    return {x * 0.5f + 0.5f, y * 0.5f + 0.5f, -v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 vp) const {
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1, d = vp.z;
    Vec3 v;
    if (orthographic) {
        v = {nx * orthographicSize * aspect(), ny * orthographicSize, -d};
    } else {
        float t = std::tan(fieldOfView * 3.14159265358979f / 360.0f);
        // Undoes the perspective divide: with 90 degrees, aspect 2 and d = 10, viewport (1, 0.5)
        // becomes (20, 0, -10).
        v = {nx * d * t * aspect(), ny * d * t, -d};
    }
    return worldToCameraMatrix().Inverse().MultiplyPoint(v);
}

Vec3 Camera::ScreenToViewportPoint(Vec3 s) const {
    RectF r = pixelRect();
    // An empty pixel rectangle gives 0 instead of a division by zero.
    return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vec3 Camera::ViewportToScreenPoint(Vec3 vp) const {
    RectF r = pixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vec2 vp) const {
    // The ray starts on the near plane, not at the camera. Using two depths serves both
    // projections: orthographic rays come out parallel, perspective ones spread.
    Vec3 nearP = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    Vec3 farP = ViewportToWorldPoint({vp.x, vp.y, farClipPlane});
    return {nearP, (farP - nearP).Normalized()};
}

Ray Camera::ScreenPointToRay(Vec2 s) const {
    Vec3 vp = ScreenToViewportPoint({s.x, s.y, 0});
    return ViewportPointToRay({vp.x, vp.y});
}

void Camera::DumpFields(nlohmann::json& out) const {
    out["orthographic"] = orthographic;
    if (orthographic)
        out["orthographicSize"] = orthographicSize;
    else
        out["fieldOfView"] = fieldOfView;
}

}  // namespace sandsmash
