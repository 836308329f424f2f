#include "planetsmash/PointerPress.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"

namespace sandsmash {

namespace {

template <class F>
void Each(std::vector<Handle<Component>>& list, F f) {
    // Copies: a handler may press, load or destroy anything.
    const auto copy = list;
    // Handles are resolved just before each call, so a component destroyed or disabled by an
    // earlier handler is skipped.
    for (const auto& h : copy)
        if (Component* c = h.Get(); c && c->isActiveAndEnabled())
            if (auto* p = dynamic_cast<PointerPressHandler*>(c)) f(*p);
}

}  // namespace

void PointerPressInput::Update() {
    if (Input::GetMouseButtonDown(0)) {
        pressed_.clear();
        Camera* cam = Camera::main();
        if (cam && !ui::EventSystem::current().IsPointerOverGameObject()) {
            const Ray ray = cam->ScreenPointToRay(Input::mousePosition());
            // The nearest collider takes the press; a trigger only when it takes
            // presses (the planet's core), so a projectile in flight lets it through.
            for (const RaycastHit& hit :
                 Physics3D::RaycastAll(ray.origin, ray.direction, maxDistance, 0xffffffffu, true)) {
                for (GameObject* go = hit.gameObject(); go; go = go->parent())
                    for (const auto& c : go->components())
                        if (dynamic_cast<PointerPressHandler*>(c.get())) pressed_.emplace_back(c.get());
                const Collider* collider = hit.collider();
                if (!pressed_.empty() || !collider || !collider->isTrigger) break;
            }
        }
        Each(pressed_, [](PointerPressHandler& p) { p.OnMouseDown(); });
    }
    if (Input::GetMouseButton(0)) Each(pressed_, [](PointerPressHandler& p) { p.OnMouseDrag(); });
    if (Input::GetMouseButtonUp(0)) {
        Each(pressed_, [](PointerPressHandler& p) { p.OnMouseUp(); });
        pressed_.clear();
    }
}

}  // namespace sandsmash
