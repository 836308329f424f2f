/*
 * Raises a spreading material's zero or negative freshForFrames to one.
 */
#include "sandsim/ParticleObject.h"

namespace sandsmash {

void ParticleObject::OnValidate() {
    if (spread.freshForFrames <= 0 && spread.strength > 0) spread.freshForFrames = 1;
}

}  // namespace sandsmash
