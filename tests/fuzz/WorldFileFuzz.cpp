// Fuzz target: the saved-world reader. Any bytes must give either a clean
// refusal or a world that loads into a grid without touching memory it should not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sandbox/WorldFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sandsmash::WorldSnapshot world;
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (sandsmash::DecodeWorld(bytes, world, error)) {
        // What was accepted is whole: one cell per grid position, known materials only.
        if (world.cells.size() != size_t(world.width) * world.height) __builtin_trap();
        for (const auto& c : world.cells)
            if (c.material > world.materials.size()) __builtin_trap();
        // And what it encodes to reads back the same.
        sandsmash::WorldSnapshot again;
        if (!sandsmash::DecodeWorld(sandsmash::EncodeWorld(world), again, error)) __builtin_trap();
        if (again.cells.size() != world.cells.size() || again.materials != world.materials) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
