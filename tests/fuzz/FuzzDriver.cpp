// Runs a saved-world fuzz target without libFuzzer: valid seeds (small saved
// worlds) and a few thousand mutations of them (flipped bits, changed, cut,
// repeated and inserted bytes), drawn from a seeded random source; and checks
// that the target's committed seed corpus still holds worlds this build reads.
//
// After a change of the world format, SANDSMASH_WRITE_WORLD_SEEDS=1 rewrites
// the committed seeds from Seeds() (run the three fuzz_world* tests once).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Worlds of the shipped materials' names in every kind of state, also
// counters at the ends of their range.
std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    const std::vector<std::string> names = {"Sand", "Water", "Solid", "Gas",  "Snow",
                                            "Acid", "Smoke", "Corruption", "Fire"};
    for (int side : {1, 3, 25, 50}) {
        WorldSnapshot w;
        w.width = w.height = side;
        w.chunkWidth = w.chunkHeight = side >= 25 ? 25 : side;
        w.materials = side >= 25 ? names : std::vector<std::string>{"Sand", "Water"};
        w.chunkColumns = w.chunkRows = side / w.chunkWidth;
        w.chunkFlags.assign(size_t(w.chunkColumns) * w.chunkRows, 3);
        w.cells.resize(size_t(side) * side);
        const int kinds = int(w.materials.size()) + 1;
        for (size_t i = 0; i < w.cells.size(); ++i) {
            WorldSnapshot::Cell& c = w.cells[i];
            c.material = static_cast<uint8_t>((i / 3) % kinds);
            c.gradientColor = float(i % 7) / 7;
            c.lifeTime = int32_t(i * 37 % 600) - 5;
            c.totalLifeTime = int32_t(i % 400);
            c.freshSpread = int32_t(i % 11);
            c.framesWaited = int32_t(i % 3);
            c.fluidHVel = static_cast<int8_t>(i % 3) - 1;
            c.hasBeenUpdated = i % 5 == 0;
            if (i % 97 == 1) c.lifeTime = INT32_MIN, c.freshSpread = INT32_MIN;
            if (i % 89 == 2) c.lifeTime = INT32_MAX, c.totalLifeTime = 0, c.framesWaited = INT32_MAX;
        }
        seeds.push_back(EncodeWorld(w));
    }
    return seeds;
}

void Feed(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Fuzz, SeedsAndTheirMutationsNeverCrashTheTarget) {
    RandomSource random(2024);
    const std::vector<std::string> seeds = Seeds();
    for (const std::string& s : seeds) Feed(s);
    for (int i = 0; i < 4000; ++i) {
        std::string b = seeds[random.Range(0, int(seeds.size()))];
        const int edits = random.Range(1, 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const size_t at = size_t(random.Range(0, int(b.size())));
            switch (random.Range(0, 5)) {
                case 0: b[at] ^= static_cast<char>(1 << random.Range(0, 8)); break;
                case 1: b[at] = static_cast<char>(random.Range(0, 256)); break;
                case 2: b.resize(at); break;
                case 3: b.insert(at, b.substr(at, size_t(random.Range(1, 16)))); break;
                default: b.insert(at, 1, static_cast<char>(random.Range(0, 256))); break;
            }
        }
        Feed(b);
    }
}

TEST(Fuzz, CommittedSeedsAreWorldsThisBuildReads) {
    const std::filesystem::path folder = SANDSMASH_FUZZ_CORPUS;
    const std::vector<std::string> seeds = Seeds();
    if (std::getenv("SANDSMASH_WRITE_WORLD_SEEDS")) {
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < seeds.size(); ++i)
            std::ofstream(folder / ("seed" + std::to_string(i) + ".world"), std::ios::binary) << seeds[i];
    }
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WorldSnapshot w;
        std::string error;
        EXPECT_TRUE(DecodeWorld(bytes, w, error)) << entry.path() << ": " << error;
        Feed(bytes);
        ++read;
    }
    EXPECT_GE(read, 1) << "no seeds in " << folder;
}

}  // namespace
}  // namespace sandsmash::testing
