// Runs a fuzz target without libFuzzer: valid seeds (small saved worlds) and a
// few thousand mutations of them (flipped bits, changed, cut, repeated and
// inserted bytes), drawn from the seeded random source.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "sandbox/WorldFile.h"

// Builds three valid encoded worlds, passes each to the fuzz entry point unchanged, then keeps
// copying one of them, damaging the copy and passing that in. The entry point is linked in by its
// C name, so bytes and a length are all the driver shares with the target. Nothing is asserted
// here: the target reports a broken rule by trapping, which ends the whole test process. The
// random source is seeded before the first draw, so a failing input comes up again on the next
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace sandsmash::testing {
namespace {

std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    for (int side : {1, 3, 25}) {
        WorldSnapshot w;
        w.width = w.height = side;
        w.chunkWidth = w.chunkHeight = side;
        w.materials = {"Sand", "Water"};
        w.chunkColumns = w.chunkRows = 1;
        w.chunkFlags = {3};
        w.cells.resize(size_t(side) * side);
        for (size_t i = 0; i < w.cells.size(); ++i) {
            // Gives 0, 1 and 2. With two material names, 2 is the highest value the target
            // accepts.
            w.cells[i].material = static_cast<uint8_t>(i % 3);
            w.cells[i].gradientColor = float(i % 7) / 7;
            w.cells[i].lifeTime = int32_t(i * 37 % 600) - 5;
            w.cells[i].fluidHVel = static_cast<int8_t>(i % 3) - 1;
        }
        seeds.push_back(EncodeWorld(w));
    }
    return seeds;
}

void Feed(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Fuzz, SeedsAndTheirMutationsNeverCrashTheTarget) {
    Random::InitState(2024);
    const std::vector<std::string> seeds = Seeds();
    for (const std::string& s : seeds) Feed(s);
    for (int i = 0; i < 4000; ++i) {
        std::string b = seeds[Random::Range(0, int(seeds.size()))];
        const int edits = Random::Range(1, 4);
        // A cut at position 0 empties the string, and then no index is left to draw, so the
        // remaining edits are skipped.
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const size_t at = size_t(Random::Range(0, int(b.size())));
            switch (Random::Range(0, 5)) {
                case 0: b[at] ^= static_cast<char>(1 << Random::Range(0, 8)); break;
                case 1: b[at] = static_cast<char>(Random::Range(0, 256)); break;
                case 2: b.resize(at); break;
                // substr stops at the end of the string and returns a copy, so inserting it into
                // its own source is well defined.
                case 3: b.insert(at, b.substr(at, size_t(Random::Range(1, 16)))); break;
                default: b.insert(at, 1, static_cast<char>(Random::Range(0, 256))); break;
            }
        }
        Feed(b);
    }
}

}  // namespace
}  // namespace sandsmash::testing
