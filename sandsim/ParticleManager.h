// The material registry: the single, scene-independent list of the sandbox's
// materials, the air material that stands for empty cells, and the two step-time
// limits that pace the simulation. When created it sorts its list by `type` and
// renumbers it 1, 2, 3 ... so the material of type t is entry t - 1; the first
// registry survives scene loads and later copies destroy their scene objects.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "sandsim/ParticleObject.h"

namespace sandsmash {

class MaterialLibrary;

class ParticleManager : public Component {
public:
    float minParticleStepTime = 0.02f;
    float maxParticleStepTime = 0.33f;
    ParticleObject* airParticleObject = nullptr;
    bool sortParticlesButton = false;  // editor trigger: "Pretend this is a button"
    std::vector<ParticleObject*> particleObjects;
    // Keeps the material assets the pointers above refer to alive (may be empty
    // when the caller owns the materials, as tests do).
    std::shared_ptr<MaterialLibrary> library;

    static Handle<ParticleManager> instance;

    // Selection sort by type; of equal types the first found is taken.
    static void SortParticleObjectTypes(std::vector<ParticleObject*>& particleObjects);
    // Rewrites the types to 1, 2, 3 ... in list order.
    static void MakeParticleTypesConsecutive(std::vector<ParticleObject*>& particleObjects);

    void Awake() override;
    void OnDestroy() override;
    // The editor's value-changed call: the sort button sorts, renumbers and resets.
    void OnValidate();

    // At most this many materials: types are 8-bit and 0 means empty.
    static constexpr size_t kMaxMaterials = 255;
};

}  // namespace sandsmash
