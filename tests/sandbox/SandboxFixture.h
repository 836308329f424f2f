// A small falling-sand world for the sandbox tools: four materials (sand,
// water, solid and a solid "Tree" whose look is a picture) plus air, in a
// registry and a simulation that is set up at once but only steps when the
// test runs frames.
#pragma once

#include <memory>

#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/SandWorld.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {

class SandboxTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
        Screen::SetSize(540, 960);
        library = std::make_shared<MaterialLibrary>();
        sand = Add(ParticleObjectDefaults::CreateSandParticle(), "Sand", 1);
        water = Add(ParticleObjectDefaults::CreateWaterParticle(), "Water", 2);
        solid = Add(ParticleObjectDefaults::CreateSolidParticle(), "Solid", 3);
        tree = Add(ParticleObjectDefaults::CreateSolidParticle(), "Tree", 4);
        air = Add(ParticleObjectDefaults::CreateAirParticle(), "Air", 0);
    }
    void TearDown() override {
        Input::Reset();
        EngineTest::TearDown();
    }

    ParticleLogic* MakeWorld(int w, int h, int chunkW = 25, int chunkH = 25) {
        SandWorldDef def;
        def.simWidth = w;
        def.simHeight = h;
        def.chunkWidth = chunkW;
        def.chunkHeight = chunkH;
        def.materials = {sand, water, solid, tree};
        def.air = air;
        def.library = library;
        def.withSprite = false;
        logic = CreateSandWorld(def).logic;
        return logic;
    }
    int Count(const ParticleObject* m) const { return CountParticles(*logic)[m->type]; }
    int Occupied() const {
        auto counts = CountParticles(*logic);
        return logic->simWidth * logic->simHeight - counts[0];
    }

    std::shared_ptr<MaterialLibrary> library;
    ParticleObject *sand = nullptr, *water = nullptr, *solid = nullptr, *tree = nullptr, *air = nullptr;
    ParticleLogic* logic = nullptr;

private:
    ParticleObject* Add(std::unique_ptr<ParticleObject> m, const char* name, uint8_t type) {
        m->name = name;
        m->type = type;
        return library->Add(std::move(m));
    }
};

}  // namespace sandsmash::testing
