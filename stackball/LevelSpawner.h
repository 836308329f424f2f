// Builds the ring tower of the stored level when the scene is created: a random
// colour scheme, one of five ring themes, rings stacked downward at half-unit
// steps with a spiral twist and half-turn flips, hung on the turning column,
// and the finishing platform under the last ring. `Rotator` turns the column.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class Material;
class MeshRenderer;

// The tower's arithmetic, kept apart so it can be checked by itself.
namespace Tower {
int RingCount(int level, int addOn);                 // 2 × (level + addOn)
// Variants a ring may use at this level: [first, last).
std::pair<int, int> VariantRange(int level);
bool Flipped(float depth, int level, float v);       // the extra half turn
Rgba PlusGrey(Rgba c);                               // + (0.5, 0.5, 0.5, 1), unclamped
}  // namespace Tower

class LevelSpawner : public Component {
public:
    std::vector<std::string> model;           // 20 ring templates: theme t at 4t .. 4t + 3
    std::array<std::string, 4> themeModels;
    std::string winTemplate;
    Handle<GameObject> temp1, temp2;
    int level = 1;
    int addOn = 7;
    float i = 0;
    std::shared_ptr<Material> plateMat, baseMat;
    Handle<MeshRenderer> playerMesh;

    void Awake() override;
    void Update() override;
    void ModelSelection();
    void NextLevel();
    // The ball reached the platform: the next level is stored at once, before
    // the finished card shows, so closing the game there loses nothing.
    void KeepFinishedLevel();
    void ColourScheme();

    const char* TypeName() const override { return "LevelSpawner"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    bool nextLevelAsked_ = false;  // this tower's level is done once: later taps change nothing
    bool levelKept_ = false;       // the following level is stored already
};

class Rotator : public Component {
public:
    float speed = 100;  // degrees per second
    void Update() override;
    const char* TypeName() const override { return "Rotator"; }
};

}  // namespace sandsmash
