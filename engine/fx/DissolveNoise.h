// The grey noise the dissolve shader cuts by: tileable fractal value noise made
// in code, equalised so its values spread evenly over 0..1 (the burn then eats
// the same share of the surface for each step of the amount).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/Image.h"

namespace sandsmash::fx {

// A size x size tile (size a power of two, 16 to 1024; other sizes are rounded
// up), the same for the same seed.
std::shared_ptr<Image> MakeDissolveNoise(int size, uint32_t seed);

// One 128 x 128 tile shared by every dissolve effect.
const std::shared_ptr<Image>& SharedDissolveNoise();

}  // namespace sandsmash::fx
