/*
 * Keeps the one live material registry and gives its materials the numbers that grid cells store.
 * Awake claims the shared handle, cleans the list, then sorts and renumbers it; OnValidate repeats
 * the last two steps on request. ParticleLogic copies the list during its Setup, so Awake has to
 * run first.
 */
#include "sandsim/ParticleManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace sandsmash {

Handle<ParticleManager> ParticleManager::instance;

void ParticleManager::SortParticleObjectTypes(std::vector<ParticleObject*>& list) {
    const size_t n = list.size();
    if (n < 2) return;
    // Selection sort: an entry replaces the minimum only when strictly smaller, so
    // equal numbers end in a fixed (not necessarily original) order.
    for (size_t i = 0; i + 1 < n; ++i) {
        size_t smallest = i;
        for (size_t j = i + 1; j < n; ++j)
            if (list[j]->type < list[smallest]->type) smallest = j;
        // Types 2, 2, 1 show the reordering: the swap puts the last entry first and the first one
        // last, behind its equal.
        std::swap(list[i], list[smallest]);
    }
}

void ParticleManager::MakeParticleTypesConsecutive(std::vector<ParticleObject*>& list) {
    if (list.empty()) return;
    // Numbering starts at 1 because 0 marks empty cells; sorted types 3, 7, 7 become 1, 2, 3.
    list[0]->type = 1;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        const uint8_t next = static_cast<uint8_t>(list[i]->type + 1);
        if (list[i + 1]->type != next) list[i + 1]->type = next;
    }
}

void ParticleManager::Awake() {
    // A second manager leaves before it can renumber any materials.
    if (instance && instance.Get() != this) {
        Destroy(gameObject());
        return;
    }
    instance = this;
    KeepAcrossLoads(gameObject());

    // Null entries and entries past the 8-bit limit cannot be numbered.
    size_t before = particleObjects.size();
    // Must precede the sort, which dereferences every entry.
    std::erase(particleObjects, nullptr);
    if (particleObjects.size() != before)
        Log::Error("%s: %zu empty entries were removed from particleObjects.", name().c_str(),
                   before - particleObjects.size());
    if (particleObjects.size() > kMaxMaterials) {
        Log::Error("%s: particleObjects holds %zu materials; only the first %zu are used.",
                   name().c_str(), particleObjects.size(), kMaxMaterials);
        // The cut comes before sorting, so list position decides which materials stay, not their
        // type.
        particleObjects.resize(kMaxMaterials);
    }
    if (airParticleObject && airParticleObject->type != 0)
        Log::Warning("%s: the air particle object %s has type %d; empty cells have type 0, so "
                     "give it type 0.",
                     name().c_str(), airParticleObject->name.c_str(), airParticleObject->type);

    SortParticleObjectTypes(particleObjects);
    MakeParticleTypesConsecutive(particleObjects);
}

void ParticleManager::OnDestroy() {
    // A duplicate's destruction must leave the live manager's handle alone.
    if (instance.Get() == this) instance.Reset();
}

void ParticleManager::OnValidate() {
    if (!sortParticlesButton) return;
    SortParticleObjectTypes(particleObjects);
    MakeParticleTypesConsecutive(particleObjects);
    sortParticlesButton = false;
}

}  // namespace sandsmash
