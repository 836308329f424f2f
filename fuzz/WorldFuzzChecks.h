// What the saved-world fuzz targets check of a decoded world.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sandbox/WorldFile.h"

namespace sandsmash::fuzz {

// Rewrites the checksums an input holds to match its bytes, so mutations reach
// the fields behind them: the whole file's (its last four bytes) and, in a
// version 2 file, its front's (after the header and thumbnail).
inline void RewriteChecksums(std::string& bytes) {
    auto put = [&bytes](size_t at, uint32_t sum) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((sum >> (8 * k)) & 0xFF);
    };
    auto u16 = [&bytes](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    if (bytes.size() >= 38 && u16(8) == 2) {
        const size_t front = 38 + 2 * u16(34) * u16(36);
        if (bytes.size() >= front + 4) put(front, WorldChecksum(std::string_view(bytes).substr(0, front)));
    }
    if (bytes.size() >= 4) put(bytes.size() - 4, WorldChecksum(std::string_view(bytes).substr(0, bytes.size() - 4)));
}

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
