// Setting up a falling-sand world without scene files: a registry and a
// simulation component in the running engine, made from a list of materials.
// Used by tests, the preview tool and the benchmarks; the sandbox scene can use
// it too. Also small helpers to fill a world at random and count its cells.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Color.h"
#include "sandsim/ParticleLogic.h"
#include "sandsim/ParticleManager.h"

namespace sandsmash {

class MaterialLibrary;

struct SandWorldDef {
    int simWidth = 100;
    int simHeight = 100;
    int chunkWidth = 25;
    int chunkHeight = 25;
    // Registered in this order (the registry sorts by type and renumbers).
    std::vector<ParticleObject*> materials;
    ParticleObject* air = nullptr;  // the registry's air material
    std::shared_ptr<MaterialLibrary> library;  // kept alive by the registry
    Rgba backGroundColor = Rgba::White();
    float pixelsPerUnit = 100;
    bool withSprite = true;  // add a SpriteRenderer to show the grid
    bool setUp = true;       // run the simulation's Setup at once
    bool writeParticleColors = false;  // also keep the float colour buffer
    std::string name = "ParticleLogic";
};

struct SandWorld {
    ParticleManager* registry = nullptr;
    ParticleLogic* logic = nullptr;
};

// Creates the registry (unless one is live already, which is then used as it
// is) and the simulation, with the fields set before their Awake.
SandWorld CreateSandWorld(const SandWorldDef& def);

// Fills each cell with probability `probability` with a type picked by weight.
void FillRandom(ParticleLogic& logic, float probability,
                const std::vector<std::pair<uint8_t, float>>& typeWeights);

// Cells per type (index 0: empty cells).
std::array<int, 256> CountParticles(const ParticleLogic& logic);

}  // namespace sandsmash
