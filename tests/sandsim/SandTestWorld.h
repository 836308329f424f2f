// Small falling-sand worlds for tests: the preset materials registered in a fixed
// order (types 1 to 9), the air preset with type 0, and helpers to place cells
// and read them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/SandWorld.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {

enum PresetType : uint8_t {
    kSand = 1, kWater, kSolid, kGas, kSnow, kAcid, kSmoke, kCorruption, kFire,
};

class SandTest : public EngineTest {
protected:
    void SetUp() override;

    // Registers the nine presets (plus `extra`, which get types 10, 11 ...) and
    // sets up a grid. Chunks start as after set-up (all processed in the next step).
    ParticleLogic& MakeWorld(int width, int height, int chunkWidth = 25, int chunkHeight = 25,
                             std::vector<ParticleObject*> extra = {});

    // A material of our own, owned by the fixture.
    ParticleObject* NewMaterial(const std::string& name);

    // Puts a particle with fresh counters (waiting as its material says).
    void Put(uint8_t type, int x, int y) { logic->CreateParticle(type, x, y); }
    uint8_t TypeAt(int x, int y) const { return logic->particles(x, y).type; }
    ParticleRef Cell(int x, int y) { return logic->particles(x, y); }
    // Every chunk asleep: neither marked in this step nor in the last.
    void SleepAllChunks();
    void WakeAllChunks();
    std::vector<Vec2i> MarkedChunks() const;  // chunks whose `updated` is set
    int Count(uint8_t type) const;

    ParticleObject* sand = nullptr;
    ParticleObject* water = nullptr;
    ParticleObject* solid = nullptr;
    ParticleObject* gas = nullptr;
    ParticleObject* snow = nullptr;
    ParticleObject* acid = nullptr;
    ParticleObject* smoke = nullptr;
    ParticleObject* corruption = nullptr;
    ParticleObject* fire = nullptr;
    ParticleObject* air = nullptr;
    ParticleLogic* logic = nullptr;
    ParticleManager* registry = nullptr;

private:
    std::vector<std::unique_ptr<ParticleObject>> owned_;
};

}  // namespace sandsmash::testing
