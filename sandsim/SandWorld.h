// Setting up a falling-sand world from a list of materials: as a plain
// ParticleWorld (no engine; tools, benchmarks, tests, fuzz targets), or as a
// registry and a simulation component in the running engine (the sandbox
// scene, scene tests). Also small helpers to fill a world at random and count
// its cells.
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

// A world of its own, without an engine: the materials sorted and numbered as
// the registry does (null entries dropped, at most 255), its random stream
// seeded with `seed`, set up unless def.setUp is false (withSprite, name and
// pixelsPerUnit do not apply).
std::unique_ptr<ParticleWorld> MakeParticleWorld(const SandWorldDef& def, uint32_t seed);

// Fills each cell with probability `probability` with a type picked by weight
// (draws from the world's random stream).
void FillRandom(ParticleWorld& world, float probability,
                const std::vector<std::pair<uint8_t, float>>& typeWeights);

// Cells per type (index 0: empty cells).
std::array<int, 256> CountParticles(const ParticleWorld& world);

}  // namespace sandsmash
