// The parallel mode: the same world for any number of threads, and the same
// rules as the exact mode, judged by what a player sees (sand sinks through
// water, water finds its level, fire burns out), within stated bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/SandWorld.h"
#include "sandsim/WorkerPool.h"

namespace sandsmash::testing {
namespace {

using D = MoveDirection;

uint64_t Hash(const ParticleWorld& w) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    };
    for (const Particle& p : w.particles) {
        add(p.type | uint64_t(p.hasBeenUpdated) << 8 | uint64_t(uint8_t(p.fluidHVel)) << 16);
        add(uint64_t(uint32_t(p.framesWaited)) | uint64_t(uint32_t(p.freshSpread)) << 32);
        add(uint64_t(uint32_t(p.lifeTime)) | uint64_t(uint32_t(p.totalLifeTime)) << 32);
    }
    for (const Chunk& c : w.chunks) add(uint64_t(c.updated) | uint64_t(c.updatedLastFrame) << 1);
    for (const Rgba8& px : w.texture->pixels()) add(uint64_t(px.r) | px.g << 8 | px.b << 16 | uint64_t(px.a) << 24);
    return h;
}

// The presets (types 1 to 9 in this order), sand made to sink through water,
// and fire that leaves smoke.
struct Materials {
    std::vector<std::unique_ptr<ParticleObject>> owned;
    std::vector<ParticleObject*> list;
    ParticleObject* air = nullptr;
    Materials() {
        namespace P = ParticleObjectDefaults;
        for (auto make : {P::CreateSandParticle, P::CreateWaterParticle, P::CreateSolidParticle, P::CreateGasParticle,
                          P::CreateSnowParticle, P::CreateAcidParticle, P::CreateSmokeParticle,
                          P::CreateCorruptionParticle, P::CreateFireParticle}) {
            owned.push_back(make());
            list.push_back(owned.back().get());
        }
        for (size_t i = 0; i < list.size(); ++i) list[i]->type = static_cast<uint8_t>(i + 1);
        list[0]->passThorugh = {0.1f, 0.9f, 0.25f};  // sand through water
        list[1]->passThorugh.resistance = 0.3f;
        list[8]->life.createOnDeath = list[6];
        owned.push_back(P::CreateAirParticle());
        air = owned.back().get();
        air->type = 0;
    }
};
enum : uint8_t { kSand = 1, kWater, kSolid, kGas, kSnow, kAcid, kSmoke, kCorruption, kFire };

std::unique_ptr<ParticleWorld> Make(Materials& m, int w, int h, uint32_t seed) {
    SandWorldDef def;
    def.simWidth = w;
    def.simHeight = h;
    def.materials = m.list;
    def.air = m.air;
    return MakeParticleWorld(def, seed);
}

// A world of all nine presets, fire painted along the bottom at step 60: the
// hashes every 20 steps, for 1 to 15 threads.
std::vector<uint64_t> RunMixedWorld(Materials& m, int width, int height, int threads) {
    auto w = Make(m, width, height, 11);
    FillRandom(*w, 0.55f, {{kSand, 3}, {kWater, 3}, {kSolid, 1}, {kGas, 1}, {kSnow, 1}, {kAcid, 1},
                           {kSmoke, 1}, {kCorruption, 0.05f}, {kFire, 1}});
    EXPECT_TRUE(w->UseParallel(std::make_shared<WorkerPool>(threads), 99));
    std::vector<uint64_t> hashes;
    for (int step = 1; step <= 120; ++step) {
        if (step == 60)
            for (int x = 0; x < width; ++x) w->CreateParticle(kFire, x, 2);
        w->ParticlePhysicsStep();
        if (step % 20 == 0) hashes.push_back(Hash(*w));
    }
    return hashes;
}

// Recorded: a change of the order of the groups, of the streams or of the
// rules shows here, also when every number of threads agrees.
struct Recorded {
    int width, height;
    std::vector<uint64_t> hashes;
};
const Recorded kRecorded[] = {
    {200, 150, {0x9c56e0e44a08873aull, 0x903a07081eb31276ull, 0xce1a5959c744d817ull, 0xc0e6c898f50e8f0bull,
                0xcc06921394e3fe1full, 0xa66e5ab37e29dc5cull}},
    {450, 325, {0x7df985be4a3d7fadull, 0x210e3cd65d82122aull, 0x55a9f9a1bcfb8d27ull, 0xed24caae195ef718ull,
                0x520cf41d34e59623ull, 0xb71ece4fe9f5fb3aull}},
};

TEST(ParallelMode, TheWorldIsTheSameForAnyNumberOfThreads) {
    Materials m;
    // 4 x 3 groups of 2 x 2 chunks (a seam every other row of groups), and
    // 9 x 7 with a last column and row of groups one chunk wide or high (a
    // seam every third row).
    for (const Recorded& r : kRecorded)
        for (int threads : {1, 2, 4, 8, 15})
            EXPECT_EQ(RunMixedWorld(m, r.width, r.height, threads), r.hashes)
                << threads << " threads, " << r.width << " x " << r.height;
    // Another seed is another world.
    auto other = Make(m, 200, 150, 11);
    FillRandom(*other, 0.55f, {{kSand, 3}, {kWater, 3}, {kSolid, 1}, {kGas, 1}, {kSnow, 1}, {kAcid, 1},
                               {kSmoke, 1}, {kCorruption, 0.05f}, {kFire, 1}});
    other->UseParallel(std::make_shared<WorkerPool>(2), 100);
    for (int step = 1; step <= 20; ++step) other->ParticlePhysicsStep();
    EXPECT_NE(Hash(*other), RunMixedWorld(m, 200, 150, 1)[0]);
}

TEST(ParallelMode, AWorldThatCannotStepStaysExact) {
    Materials m;
    auto w = Make(m, 30, 30, 1);  // 30 is no multiple of the 25-cell chunks
    EXPECT_FALSE(w->UseParallel(std::make_shared<WorkerPool>(2), 1));
    EXPECT_FALSE(w->parallel());
}

// A block of sand 40 wide and 140 high (rows 30 to 169) falls for 20 steps
// inside one column of groups (columns 5 to 44, groups are 50 wide) of an
// 800 x 400 world (16 x 8 groups: a seam where the upper row of groups runs
// first every 8 rows of groups, none in the block's way), across the seams
// between rows of groups at rows 50, 100 and 150. Its grains fall 14.8 cells on
// average in the exact mode (spread of a world about 0.11): in the parallel
// mode the mean of four worlds lies within half a cell of the exact mode's
// mean of four. (A block whose upper part ran before the part under it had
// fallen would stall at the seams: 13.6.)
double MeanFall(Materials& m, uint32_t seed, bool parallel) {
    auto w = Make(m, 800, 400, seed);
    if (parallel) {
        EXPECT_TRUE(w->UseParallel(std::make_shared<WorkerPool>(2), seed));
    }
    for (int y = 30; y < 170; ++y)
        for (int x = 5; x < 45; ++x) w->CreateParticle(kSand, x, y);
    for (int i = 0; i < 20; ++i) w->ParticlePhysicsStep();
    double sum = 0;
    int grains = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            if (w->particles(x, y).type == kSand) {
                sum += y;
                ++grains;
            }
    EXPECT_EQ(grains, 40 * 140);
    return 99.5 - sum / grains;
}

TEST(ParallelMode, AFallingBodyFallsAsFastAsInTheExactMode) {
    Materials m;
    double exact = 0, parallel = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        exact += MeanFall(m, seed, false) / 4;
        parallel += MeanFall(m, seed + 100, true) / 4;
    }
    EXPECT_NEAR(parallel, exact, 0.5);
}

// Both modes, judged the same way.
class SameRules : public ::testing::TestWithParam<int> {  // 0: exact, else threads
protected:
    void Parallel(ParticleWorld& w) {
        if (GetParam() > 0) {
            ASSERT_TRUE(w.UseParallel(std::make_shared<WorkerPool>(GetParam()), 5));
        }
    }
    Materials m;
};

// A layer of sand 10 deep on 40 cells of water in a 100 x 100 basin. Sand
// passes one water cell per Down test with probability (0.9 - 0.3) x 0.25 =
// 0.15, so crossing 40 cells takes about 40 / (0.94 x 0.15), under 300 steps
// on average; after 1200 steps at least 95 % of the grains lie in the
// bottom 45 rows (the water's depth and a little).
TEST_P(SameRules, SandSinksThroughWater) {
    auto w = Make(m, 100, 100, 21);
    Parallel(*w);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) w->CreateParticle(kWater, x, y);
    for (int y = 40; y < 50; ++y)
        for (int x = 0; x < 100; ++x) w->CreateParticle(kSand, x, y);
    for (int i = 0; i < 1200; ++i) w->ParticlePhysicsStep();
    int sand = 0, low = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (w->particles(x, y).type == kSand) {
                ++sand;
                low += y < 45 ? 1 : 0;
            }
    ASSERT_EQ(sand, 1000);
    EXPECT_GE(low, 950);
}

// A block of water 25 wide and 60 high at the left of a 100-wide basin: at
// rest it would be 15 deep everywhere. After 800 steps the mean column height
// of the left and the right quarter differ by at most 3 cells (from 60 at the
// start) and no column stands higher than 20.
TEST_P(SameRules, WaterFindsItsLevel) {
    auto w = Make(m, 100, 75, 22);
    Parallel(*w);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 25; ++x) w->CreateParticle(kWater, x, y);
    for (int i = 0; i < 2000; ++i) w->ParticlePhysicsStep();
    std::vector<int> column(100, 0);
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) column[x] += w->particles(x, y).type == kWater ? 1 : 0;
    double left = 0, right = 0;
    int highest = 0;
    for (int x = 0; x < 25; ++x) left += column[x] / 25.0, right += column[75 + x] / 25.0;
    for (int c : column) highest = std::max(highest, c);
    EXPECT_LE(std::abs(left - right), 3.0) << left << " against " << right;
    EXPECT_LE(highest, 20);
}

// A solid block (spread resistance 0) lit along its bottom: fire spreads into
// it with probability 0.59 per attempt and dies after 25 to 50 steps, leaving
// smoke (100 to 200 steps) some of the time. After 1500 steps no fire is left
// and at least 90 % of the block has burnt.
TEST_P(SameRules, FireBurnsOut) {
    auto w = Make(m, 100, 100, 23);
    Parallel(*w);
    for (int y = 10; y < 40; ++y)
        for (int x = 20; x < 80; ++x) w->CreateParticle(kSolid, x, y);
    for (int x = 20; x < 80; ++x) w->CreateParticle(kFire, x, 9);
    for (int i = 0; i < 1500; ++i) w->ParticlePhysicsStep();
    const auto counts = CountParticles(*w);
    EXPECT_EQ(counts[kFire], 0);
    EXPECT_LE(counts[kSolid], 180);
}

INSTANTIATE_TEST_SUITE_P(Modes, SameRules, ::testing::Values(0, 4), [](const ::testing::TestParamInfo<int>& info) {
    return info.param == 0 ? std::string("Exact") : "Parallel" + std::to_string(info.param) + "Threads";
});

}  // namespace
}  // namespace sandsmash::testing
