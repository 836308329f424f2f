// Saved worlds the whole way: decoded (past the checksum, which is rewritten
// first), applied to a world of the preset materials (any size: the file is
// centred, cropped or padded), then stepped and drawn. Whatever a file holds
// (counters at any value, marks, velocities, chunk flags), the step must stay
// in bounds and defined, and every cell must keep a registered material.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/WorldFuzzChecks.h"
#include "sandbox/WorldFile.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/SandWorld.h"

using namespace sandsmash;

namespace {

struct Presets {
    std::vector<std::unique_ptr<ParticleObject>> owned;
    std::vector<ParticleObject*> materials;
    ParticleObject* air = nullptr;
    Presets() {
        fuzz::QuietLog();
        namespace D = ParticleObjectDefaults;
        for (auto make : {D::CreateSandParticle, D::CreateWaterParticle, D::CreateSolidParticle,
                          D::CreateGasParticle, D::CreateSnowParticle, D::CreateAcidParticle,
                          D::CreateSmokeParticle, D::CreateCorruptionParticle, D::CreateFireParticle}) {
            owned.push_back(make());
            materials.push_back(owned.back().get());
        }
        for (size_t i = 0; i < materials.size(); ++i) materials[i]->type = static_cast<uint8_t>(i + 1);
        // Fire leaves smoke: the death path too.
        materials[8]->life.createOnDeath = materials[6];
        owned.push_back(D::CreateAirParticle());
        air = owned.back().get();
        air->type = 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Presets presets;
    std::string bytes = fuzz::Text(data, size);
    fuzz::RewriteChecksums(bytes);
    WorldSnapshot saved;
    if (!fuzz::CheckDecodedWorld(bytes, &saved)) return 0;
    // The world the file asks for, within a size a step stays quick at; chunks
    // as saved when they divide it, else whole.
    SandWorldDef def;
    def.simWidth = saved.width <= 64 ? saved.width : 64;
    def.simHeight = saved.height <= 64 ? saved.height : 64;
    def.chunkWidth = def.simWidth % saved.chunkWidth == 0 ? saved.chunkWidth : def.simWidth;
    def.chunkHeight = def.simHeight % saved.chunkHeight == 0 ? saved.chunkHeight : def.simHeight;
    def.materials = presets.materials;
    def.air = presets.air;
    auto world = MakeParticleWorld(def, static_cast<uint32_t>(size));
    if (!world->runnable()) __builtin_trap();
    ApplyWorld(saved, *world);
    // A cell of a known material keeps its counters exactly, whatever their values.
    if (saved.width == def.simWidth && saved.height == def.simHeight)
        for (size_t i = 0; i < saved.cells.size(); ++i) {
            const Particle p = std::as_const(world->particles)[i];
            const WorldSnapshot::Cell& c = saved.cells[i];
            if (p.type != 0 && (p.framesWaited != c.framesWaited || p.freshSpread != c.freshSpread ||
                                p.lifeTime != c.lifeTime || p.totalLifeTime != c.totalLifeTime))
                __builtin_trap();
        }
    for (int step = 0; step < 8; ++step) world->ParticlePhysicsStep();
    const uint8_t last = static_cast<uint8_t>(presets.materials.size());
    for (const Particle& p : world->particles)
        if (p.type > last) __builtin_trap();
    return 0;
}
