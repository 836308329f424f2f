// Digging: the tool follows the finger in the level's plane while it is down
// on the input area (the object tagged "Player Input") and cuts a circle out
// of every active region each frame. LevelManager keeps the active regions:
// those whose height is within detectionRadius of the tool.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "gamekit/SingleInstance.h"

namespace sandsmash {

class Camera;
class GameObject;
class RegionGenerator;
namespace ui {
class EventTrigger;
}

class Cutter : public Component {
public:
    float radius = 1;
    bool isMoving = false;
    bool canMove = true;
    Handle<ui::EventTrigger> inputButton;
    Handle<Camera> mainCamera;

    void SetInput();
    void OnPointerDownDelegate() { isMoving = true; }
    void OnPointerUpDelegate() { isMoving = false; }
    void CanMove(bool value) { canMove = value; }

    void Awake() override;
    void Start() override;
    void Update() override;

    const char* TypeName() const override { return "Cutter"; }
    void DumpFields(nlohmann::json& out) const override;
};

class LevelManager : public kit::SingleInstance<LevelManager> {
public:
    Handle<GameObject> enviroment;
    std::vector<Handle<RegionGenerator>> activeRegions;
    std::vector<Handle<RegionGenerator>> regions;
    float detectionRadius = 4;
    Handle<Cutter> player;

    void SetActiveRegions();

    void Awake() override;
    void Update() override { SetActiveRegions(); }

    const char* TypeName() const override { return "LevelManager"; }
    void DumpFields(nlohmann::json& out) const override;
};

}  // namespace sandsmash
