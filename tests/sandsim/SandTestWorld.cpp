/*
 * Builds the worlds the sand tests run in and reads their state back. SetUp creates the presets,
 * MakeWorld numbers them and creates the grid and registry, and the remaining helpers work on that
 * grid through `logic`. MakeWorld must therefore come before any helper that touches chunks or
 * particles. Materials belong to the fixture, while tests and world use plain pointers to them.
 */
#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {

void SandTest::SetUp() {
    EngineTest::SetUp();
    // The returned pointer stays valid while owned_ grows, because the vector moves the
    // unique_ptrs and not the materials they hold.
    auto keep = [&](std::unique_ptr<ParticleObject> m) {
        owned_.push_back(std::move(m));
        return owned_.back().get();
    };
    namespace D = ParticleObjectDefaults;
    sand = keep(D::CreateSandParticle());
    water = keep(D::CreateWaterParticle());
    solid = keep(D::CreateSolidParticle());
    gas = keep(D::CreateGasParticle());
    snow = keep(D::CreateSnowParticle());
    acid = keep(D::CreateAcidParticle());
    smoke = keep(D::CreateSmokeParticle());
    corruption = keep(D::CreateCorruptionParticle());
    fire = keep(D::CreateFireParticle());
    air = keep(D::CreateAirParticle());
    // Cells of type 0 count as empty in the tests, so air must stay outside the numbering that
    // starts at 1.
    air->type = 0;
    log->Clear();  // the presets' designer notes
}

ParticleObject* SandTest::NewMaterial(const std::string& name) {
    owned_.push_back(ParticleObjectDefaults::CreateEmptyParticle());
    owned_.back()->name = name;
    return owned_.back().get();
}

ParticleLogic& SandTest::MakeWorld(int width, int height, int chunkWidth, int chunkHeight,
                                   std::vector<ParticleObject*> extra) {
    SandWorldDef def;
    def.simWidth = width;
    def.simHeight = height;
    def.chunkWidth = chunkWidth;
    def.chunkHeight = chunkHeight;
    // This order must match PresetType, since kSand to kFire are used as literal cell types. Index
    // 0 becomes type 1, and the first extra material, at index 9, becomes type 10.
    def.materials = {sand, water, solid, gas, snow, acid, smoke, corruption, fire};
    for (ParticleObject* m : extra) def.materials.push_back(m);
    // Preset types all start at 1; number them in list order before the registry sorts.
    for (size_t i = 0; i < def.materials.size(); ++i) def.materials[i]->type = static_cast<uint8_t>(i + 1);
    def.air = air;
    def.writeParticleColors = true;  // the drawing tests read the float colours
    SandWorld world = CreateSandWorld(def);
    logic = world.logic;
    registry = world.registry;
    return *logic;
}

void SandTest::SleepAllChunks() {
    for (Chunk& c : logic->chunks) c = Chunk{false, false};
}

void SandTest::WakeAllChunks() {
    for (Chunk& c : logic->chunks) c = Chunk{true, true};
}

// The result runs row by row from chunk row 0, so comparisons with an expected list depend on that
// order.
std::vector<Vec2i> SandTest::MarkedChunks() const {
    std::vector<Vec2i> out;
    for (int cy = 0; cy < logic->chunks.height(); ++cy)
        for (int cx = 0; cx < logic->chunks.width(); ++cx)
            if (logic->chunks(cx, cy).updated) out.push_back({cx, cy});
    return out;
}

int SandTest::Count(uint8_t type) const {
    int n = 0;
    for (const Particle& p : logic->particles) n += p.type == type ? 1 : 0;
    return n;
}

}  // namespace sandsmash::testing
