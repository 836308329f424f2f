// The built-in material presets: each command makes a new material with every
// setting filled in. Authoring tools only (the `material new` command); the game
// uses the materials stored from them as assets. Three of them write a note for
// the designer to the console (info level).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sandsim/ParticleObject.h"

namespace sandsmash {

namespace ParticleObjectDefaults {

std::unique_ptr<ParticleObject> CreateSandParticle();
std::unique_ptr<ParticleObject> CreateWaterParticle();
std::unique_ptr<ParticleObject> CreateSolidParticle();
std::unique_ptr<ParticleObject> CreateGasParticle();
std::unique_ptr<ParticleObject> CreateSnowParticle();
std::unique_ptr<ParticleObject> CreateAcidParticle();
std::unique_ptr<ParticleObject> CreateSmokeParticle();
std::unique_ptr<ParticleObject> CreateCorruptionParticle();
std::unique_ptr<ParticleObject> CreateFireParticle();
std::unique_ptr<ParticleObject> CreateAirParticle();
// The "Particles/Empty Particle" command: a new material named "New Particle".
std::unique_ptr<ParticleObject> CreateEmptyParticle();

// Preset names accepted by Create: the ten materials and "Empty".
const std::vector<std::string>& PresetNames();
// Case-insensitive; null for an unknown name.
std::unique_ptr<ParticleObject> Create(const std::string& preset);

}  // namespace ParticleObjectDefaults

}  // namespace sandsmash
