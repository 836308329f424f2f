// What the saved-world fuzz targets check of a decoded world.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/WorldFile.h"

namespace sandsmash::fuzz {

// Any bytes give either a clean refusal (with a reason) or a whole world: one
// cell per grid position, known materials only, and an encoding that reads
// back the same. Returns whether the bytes were accepted (the world in `out`).
inline bool CheckDecodedWorld(std::string_view bytes, WorldSnapshot* out = nullptr) {
    WorldSnapshot world;
    std::string error;
    if (!DecodeWorld(bytes, world, error)) {
        if (error.empty()) __builtin_trap();
        return false;
    }
    if (world.cells.size() != size_t(world.width) * world.height) __builtin_trap();
    for (const auto& c : world.cells)
        if (c.material > world.materials.size()) __builtin_trap();
    WorldSnapshot again;
    if (!DecodeWorld(EncodeWorld(world), again, error)) __builtin_trap();
    if (again.cells.size() != world.cells.size() || again.materials != world.materials) __builtin_trap();
    if (out) *out = std::move(world);
    return true;
}

}  // namespace sandsmash::fuzz
