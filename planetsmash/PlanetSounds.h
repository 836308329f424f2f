// Planet smash's sounds, synthesised once: the beam's zap, a projectile's
// launch whoosh, an impact crunch and the collapse's deep boom.
#pragma once

#include <memory>

#include "engine/audio/AudioClip.h"

namespace sandsmash::PlanetSounds {

const std::shared_ptr<AudioClip>& Zap();
const std::shared_ptr<AudioClip>& Launch();
const std::shared_ptr<AudioClip>& Impact();
const std::shared_ptr<AudioClip>& Boom();

}  // namespace sandsmash::PlanetSounds
