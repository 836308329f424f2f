/*
 * Builds a falling-sand simulation from one SandWorldDef, either as components on new game objects
 * in the current engine or as a standalone world that needs no engine. Both ways copy the
 * definition's fields first and run Setup last, and only if asked. The remaining helpers scatter
 * weighted random materials over a grid and count its cells by type.
 */
#include "sandsim/SandWorld.h"

#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/render/SpriteRenderer.h"
#include "sandsim/MaterialAssets.h"

namespace sandsmash {

SandWorld CreateSandWorld(const SandWorldDef& def) {
    SandWorld world;
    Engine* engine = Engine::Current();
    // Without a running engine both pointers stay null, so callers must check them.
    if (!engine) return world;
    {
        // Components added inside this scope wake when it closes, so the fields assigned below are
        // in place by then. Setup therefore comes after the block.
        Engine::DeferScope defer(*engine);
        if (ParticleManager::instance) {
            // With a live registry, the definition's materials, air and library are ignored.
            world.registry = ParticleManager::instance.Get();
        } else {
            GameObject* go = GameObject::Create("ParticleManager");
            world.registry = go->AddComponent<ParticleManager>();
            world.registry->particleObjects = def.materials;
            world.registry->airParticleObject = def.air;
            world.registry->library = def.library;
        }
        GameObject* go = GameObject::Create(def.name);
        SpriteRenderer* renderer = def.withSprite ? go->AddComponent<SpriteRenderer>() : nullptr;
        world.logic = go->AddComponent<ParticleLogic>();
        world.logic->simWidth = def.simWidth;
        world.logic->simHeight = def.simHeight;
        world.logic->chunkWidth = def.chunkWidth;
        world.logic->chunkHeight = def.chunkHeight;
        world.logic->backGroundColor = def.backGroundColor;
        world.logic->pixelsPerUnit = def.pixelsPerUnit;
        world.logic->spriteRenderer = renderer;
        world.logic->writeParticleColors = def.writeParticleColors;
    }
    if (def.setUp) world.logic->Setup();
    return world;
}

std::unique_ptr<ParticleWorld> MakeParticleWorld(const SandWorldDef& def, uint32_t seed) {
    auto world = std::make_unique<ParticleWorld>();
    world->random.Seed(seed);
    world->simWidth = def.simWidth;
    world->simHeight = def.simHeight;
    world->chunkWidth = def.chunkWidth;
    world->chunkHeight = def.chunkHeight;
    world->backGroundColor = def.backGroundColor;
    world->writeParticleColors = def.writeParticleColors;
    world->library = def.library;
    world->worldName = def.name;
    std::vector<ParticleObject*> materials = def.materials;
    std::erase(materials, nullptr);
    // Nulls are already gone, so they use up no places. Cutting before the sort drops the entries
    // listed last, not those with the highest types.
    if (materials.size() > ParticleManager::kMaxMaterials) materials.resize(ParticleManager::kMaxMaterials);
    ParticleManager::SortParticleObjectTypes(materials);
    ParticleManager::MakeParticleTypesConsecutive(materials);
    world->particleObjects = std::move(materials);
    world->airParticleObject = def.air;
    if (def.setUp) world->Setup();
    return world;
}

void FillRandom(ParticleWorld& logic, float probability,
                const std::vector<std::pair<uint8_t, float>>& typeWeights) {
    float total = 0;
    for (auto& [type, weight] : typeWeights) total += weight > 0 ? weight : 0;
    // No positive weight means nothing to pick: the grid and the random stream stay untouched.
    if (total <= 0) return;
    for (int y = 0; y < logic.simHeight; ++y)
        for (int x = 0; x < logic.simWidth; ++x) {
            // Each cell takes one draw, and a filled cell takes a second, so later draws depend on
            // how many cells were filled. The negated test also skips the cell when probability is
            // NaN.
            if (!(logic.Rng().Value() < probability)) continue;
            float pick = logic.Rng().Value() * total;
            // Used when rounding in the subtractions leaves pick below no weight. Normally the
            // loop decides: with weights 1 and 3, a draw of 0.5 gives pick 2, which passes the
            // first weight, becomes 1 and selects the second type.
            uint8_t chosen = typeWeights.back().first;
            for (auto& [type, weight] : typeWeights) {
                if (weight <= 0) continue;
                if (pick < weight) {
                    chosen = type;
                    break;
                }
                pick -= weight;
            }
            logic.CreateParticle(chosen, x, y);
        }
}

std::array<int, 256> CountParticles(const ParticleWorld& logic) {
    std::array<int, 256> counts{};
    for (const Particle& p : logic.particles) ++counts[p.type];
    return counts;
}

}  // namespace sandsmash
