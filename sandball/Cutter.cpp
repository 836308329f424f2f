/*
 * Pointer events on the input area only switch a flag; the cutting happens in Cutter's Update,
 * which projects the pointer into the world, moves the tool there and hands the same point and
 * radius to the regions in LevelManager's active list. LevelManager refreshes that list in its own
 * Update from the tool's height. If it runs before the cutter in a frame, the cut uses a list
 * based on the tool's previous position.
 */
#include "sandball/Cutter.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "sandball/RegionGenerator.h"

namespace sandsmash {

// Without the tagged object or its trigger the handle stays empty, and SetInput then registers
// nothing.
void Cutter::Awake() {
    mainCamera = Handle<Camera>(Camera::main());
    GameObject* input = Engine::Current()->FindWithTag("Player Input");
    inputButton = Handle<ui::EventTrigger>(input ? input->GetComponent<ui::EventTrigger>() : nullptr);
}

void Cutter::Start() { SetInput(); }

void Cutter::SetInput() {
    ui::EventTrigger* trigger = inputButton.Get();
    if (!trigger) return;
    // The listeners are held by the trigger and may outlive this cutter, so they capture a handle
    // and test it instead of keeping a raw pointer.
    Handle<Cutter> self(this);
    trigger->AddListener(ui::EventTriggerType::PointerDown, [self](ui::PointerEventData&) {
        if (Cutter* c = self.Get()) c->OnPointerDownDelegate();
    });
    trigger->AddListener(ui::EventTriggerType::PointerUp, [self](ui::PointerEventData&) {
        if (Cutter* c = self.Get()) c->OnPointerUpDelegate();
    });
}

void Cutter::Update() {
    if (!canMove || !isMoving) return;
    Camera* cam = mainCamera.Get();
    if (!cam) return;
    const Vec2 pointer = Input::mousePosition();
    const Vec3 p = cam->ScreenToWorldPoint({pointer.x, pointer.y, 10});
    transform().SetPosition(p);
    LevelManager* manager = LevelManager::Instance();
    if (!manager) return;
    for (const auto& h : manager->activeRegions)
        if (RegionGenerator* region = h.Get()) region->Cut(p, radius);
}

void Cutter::DumpFields(nlohmann::json& out) const {
    out["radius"] = radius;
    out["isMoving"] = isMoving;
    out["canMove"] = canMove;
}

void LevelManager::Awake() {
    SingleInstance::Awake();
    Engine& engine = *Engine::Current();
    regions.clear();
    for (RegionGenerator* r : engine.FindObjectsOfType<RegionGenerator>()) regions.push_back(Handle<RegionGenerator>(r));
    Cutter* cutter = engine.FindObjectOfType<Cutter>();
    player = Handle<Cutter>(cutter);
    // A radius of 1 gives a detection radius of 3. Without a cutter the default stays.
    if (cutter) detectionRadius = 4 - cutter->radius;
    // Three regions give a height scale of 4.
    if (GameObject* env = enviroment.Get()) env->transform.localScale = {1, static_cast<float>(regions.size() + 1), 1};
}

void LevelManager::SetActiveRegions() {
    Cutter* cutter = player.Get();
    if (!cutter) return;
    const float toolY = cutter->transform().position().y;
    for (const auto& h : regions) {
        RegionGenerator* region = h.Get();
        if (!region) continue;
        // Only height counts: with a radius of 3 and the tool at y 2, a region at y -1 is still
        // active.
        const float d = std::fabs(region->transform().position().y - toolY);
        auto it = std::find(activeRegions.begin(), activeRegions.end(), h);
        if (d <= detectionRadius) {
            if (it == activeRegions.end()) activeRegions.push_back(h);
        } else if (it != activeRegions.end()) {
            activeRegions.erase(it);
        }
    }
}

void LevelManager::DumpFields(nlohmann::json& out) const {
    out["regions"] = regions.size();
    out["activeRegions"] = activeRegions.size();
    out["detectionRadius"] = detectionRadius;
}

}  // namespace sandsmash
