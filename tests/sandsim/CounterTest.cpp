// The cells' counters are kept in 16 bits while every value fits: any 32-bit
// value still reads back exactly, and a world whose values leave the 16-bit
// range (a freshness that keeps falling, settings or edits too wide) steps
// exactly as the same world kept in 32 bits from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/SandWorld.h"
#include "sandsim/WorkerPool.h"

namespace sandsmash::testing {
namespace {

// Checks that cell counters hold any 32-bit value, and that a grid which widens its counters
// midway steps like one that was wide from the start. Twins builds two equal worlds and widens one
// at once; Both applies each change and step to the two in turn, and Differ counts the cells that
// no longer match. One test lets freshness sink slowly out of the 16-bit range, the other jumps
// out through settings and direct edits. Field picks a counter by number, in the order the tests
// use when they read a cell back.
CounterRef Field(const ParticleRef& p, int field) {
    const CounterRef refs[] = {p.framesWaited, p.freshSpread, p.lifeTime, p.totalLifeTime};
    return refs[field];
}

TEST(CellCounters, AnyValueReadsBackAndOnlyValuesPastSixteenBitsWidenTheGrid) {
    const int32_t values[] = {0, 32767, -32768, 32768, -32769, 1 << 20, INT32_MAX, INT32_MIN};
    for (int field = 0; field < 4; ++field)
        for (int32_t v : values) {
            // Each pair of field and value gets a new grid, so widening caused by one value cannot
            // pass for the effect of the next.
            ParticleGrid g(8, 8);
            // These small values are written before the one under test, so if that one widens the
            // grid, they have to be carried over unchanged.
            g(1, 1).lifeTime = -7;
            g(2, 2).freshSpread = 300;
            g(3, 3).framesWaited = 12;
            Field(g(5, 5), field) = v;
            const std::string name = std::to_string(field) + ": " + std::to_string(v);
            // 32767 and -32768 still fit and must leave the grid narrow; 32768 and -32769 are the
            // first that do not.
            EXPECT_EQ(g.countersWide(), v < INT16_MIN || v > INT16_MAX) << name;
            EXPECT_EQ(int32_t(Field(g(5, 5), field)), v) << name;
            // Reading through a const grid and a copy of it gives the same.
            const ParticleGrid copy = g;
            const Particle p = copy(5, 5);
            const int32_t read[] = {p.framesWaited, p.freshSpread, p.lifeTime, p.totalLifeTime};
            EXPECT_EQ(read[field], v) << name;
            EXPECT_EQ(copy(1, 1).lifeTime, -7) << name;
            EXPECT_EQ(copy(2, 2).freshSpread, 300) << name;
            EXPECT_EQ(copy(3, 3).framesWaited, 12) << name;
        }
}

// Two copies of one world, the second kept in 32 bits from the start.
struct Twins {
    // Declared before the worlds and so destroyed after them: the worlds are built from plain
    // pointers to these materials.
    std::vector<std::unique_ptr<ParticleObject>> owned;
    std::unique_ptr<ParticleWorld> compact, wide;

    Twins(std::vector<std::unique_ptr<ParticleObject>> materials, int size, int threads) : owned(std::move(materials)) {
        SandWorldDef def;
        def.simWidth = def.simHeight = size;
        for (size_t i = 0; i < owned.size(); ++i) {
            // The position in the list becomes the type number, so the first entry has to be air.
            owned[i]->type = static_cast<uint8_t>(i);
            if (i > 0) def.materials.push_back(owned[i].get());
        }
        def.air = owned[0].get();
        compact = MakeParticleWorld(def, 5);
        wide = MakeParticleWorld(def, 5);
        wide->particles.WidenCounters();
        // With 0 threads no pool is set; otherwise each twin gets a pool of its own.
        if (threads > 0) {
            for (ParticleWorld* w : {compact.get(), wide.get()})
                EXPECT_TRUE(w->UseParallel(std::make_shared<WorkerPool>(threads), 21));
        }
    }
    template <class F>
    void Both(F&& f) {
        // The callback runs once per twin, so it must do the same thing both times and carry
        // nothing over from the first call.
        f(*compact);
        f(*wide);
    }
    // Cells differing in any field or pixel.
    int Differ() const {
        int differ = 0;
        for (size_t i = 0; i < compact->particles.size(); ++i) {
            const Particle a = std::as_const(compact->particles)[i], b = std::as_const(wide->particles)[i];
            differ += !(a.type == b.type && a.hasBeenUpdated == b.hasBeenUpdated && a.fluidHVel == b.fluidHVel &&
                        a.gradientColor == b.gradientColor && a.framesWaited == b.framesWaited &&
                        a.freshSpread == b.freshSpread && a.lifeTime == b.lifeTime &&
                        a.totalLifeTime == b.totalLifeTime &&
                        compact->texture->pixels()[i] == wide->texture->pixels()[i]);
        }
        return differ;
    }
    // Starts from 0, so it returns 0 while no cell is negative.
    int32_t LowestFresh() const {
        int32_t low = 0;
        for (const Particle& p : wide->particles) low = std::min(low, p.freshSpread);
        return low;
    }
};

std::vector<std::unique_ptr<ParticleObject>> Materials() {
    std::vector<std::unique_ptr<ParticleObject>> m;
    m.push_back(ParticleObjectDefaults::CreateAirParticle());
    m.push_back(ParticleObjectDefaults::CreateSandParticle());
    m.push_back(ParticleObjectDefaults::CreateWaterParticle());
    // A drifter: immortal, spreads (but never succeeds), moves to a random
    // neighbour every step, so its freshness falls by one per move for good.
    auto drifter = std::make_unique<ParticleObject>();
    drifter->name = "Drifter";
    drifter->moveChecks = {ParticleMoveChecks(MoveDirection::EightRandom, 1.0f)};
    drifter->spread.strength = 1;
    drifter->spread.chance = 0;
    drifter->spread.freshForFrames = 5;
    m.push_back(std::move(drifter));
    return m;
}
// Starts at 1 because air takes 0; the order must follow Materials, where Twins gets the numbers
// from.
enum : uint8_t { kSand = 1, kWater, kDrifter };

TEST(CellCounters, FreshnessFallingPastSixteenBitsStepsAsInThirtyTwo) {
    for (int threads : {0, 2}) {
        Twins t(Materials(), 50, threads);
        t.Both([](ParticleWorld& w) {
            FillRandom(w, 0.3f, {{kSand, 1}, {kWater, 1}});
            for (int k = 0; k < 6; ++k) {
                w.CreateParticle(kDrifter, 5 + 7 * k, 40);
                // Starts at -30268, so about 2,700 falls of one reach the target instead of some
                // 33,000.
                w.particles(5 + 7 * k, 40).freshSpread = INT16_MIN + 2500;
            }
        });
        // Makes sure the run begins in 16 bits, or the change of width during the steps would go
        // untested.
        ASSERT_FALSE(t.compact->particles.countersWide());
        int step = 0;
        // Goes on until a drifter is more than 200 below the 16-bit limit, under -32968, so the
        // twins are also compared after the widening. The cap of 6000 steps ends a run that gets
        // stuck, and the check after the loop reports it.
        for (; step < 6000 && t.LowestFresh() >= INT16_MIN - 200; ++step) {
            t.Both([](ParticleWorld& w) { w.ParticlePhysicsStep(); });
            if (step % 250 == 0) {
                ASSERT_EQ(t.Differ(), 0) << threads << " threads, step " << step;
            }
        }
        EXPECT_LT(t.LowestFresh(), INT16_MIN - 200) << "the drifters moved too little";
        EXPECT_EQ(t.Differ(), 0) << threads << " threads, step " << step;
        EXPECT_TRUE(t.compact->particles.countersWide());
    }
}

TEST(CellCounters, SettingsAndEditsPastSixteenBitsStepAsInThirtyTwo) {
    struct Case {
        const char* name;
        // Plain function pointers: the setups capture nothing and work on their arguments alone.
        void (*setup)(ParticleWorld&, ParticleObject& sand);
    };
    const Case cases[] = {
        {"long life", [](ParticleWorld&, ParticleObject& sand) { sand.life.maxLifeTime = 100000; }},
        {"long wait", [](ParticleWorld&, ParticleObject& sand) { sand.waitFrames = 40000; }},
        {"edited cells",
         [](ParticleWorld& w, ParticleObject&) {
             w.particles(10, 30).lifeTime = INT32_MIN;
             w.particles(11, 30).freshSpread = INT32_MAX;
             w.particles(12, 30).framesWaited = 70000;
             w.particles(13, 30).totalLifeTime = -50000;
         }},
    };
    for (const Case& c : cases) {
        Twins t(Materials(), 50, 0);
        t.Both([&](ParticleWorld& w) {
            FillRandom(w, 0.5f, {{kSand, 1}, {kWater, 1}});
            w.ParticlePhysicsStep();
        });
        // The twins share their materials: settings are changed once (and
        // written by the moves), then painted with.
        c.setup(*t.compact, *t.owned[kSand]);
        // Repeating a settings change is harmless, as both twins use the same sand object. Cell
        // edits need both calls, because each twin has its own grid.
        c.setup(*t.wide, *t.owned[kSand]);
        const auto steps = [&t] {
            for (int step = 0; step < 40; ++step) t.Both([](ParticleWorld& w) { w.ParticlePhysicsStep(); });
        };
        steps();
        // A setting is not itself a counter, so the check waits until the steps have written cells
        // with it.
        EXPECT_TRUE(t.compact->particles.countersWide()) << c.name;
        EXPECT_EQ(t.Differ(), 0) << c.name;
        // New grains are now created in a grid that has already widened, which the first 40 steps
        // did not cover.
        t.Both([](ParticleWorld& w) {
            for (int x = 0; x < 50; ++x) w.CreateParticle(kSand, x, 45);
        });
        steps();
        EXPECT_EQ(t.Differ(), 0) << c.name;
    }
}

}  // namespace
}  // namespace sandsmash::testing
