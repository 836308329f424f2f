#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "engine/core/Engine.h"
#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {
namespace {

using D = MoveDirection;

class Step : public SandTest {};

// Fifty steps a second means 0.02 s a step: 60 frames make 1 s and 50 steps, and 600 more add 10 s
// and 500 steps. The tolerance of one step allows for time left over from rounding.
TEST_F(Step, FramesOfOneSixtiethRunFiftyStepsASecond) {
    ParticleLogic& g = MakeWorld(25, 25);
    Frames(60);
    EXPECT_NEAR(double(g.stepCount()), 50, 1);
    Frames(600);
    EXPECT_NEAR(double(g.stepCount()), 550, 1);
}

// A long frame is not caught up at the normal rate, which would take 50 steps. Each step pays off
// up to 0.33 s, so three are enough, and the rest is carried in minStepTime.
TEST_F(Step, OneFrameOfASecondPaysTheMaximumPerStep) {
    ParticleLogic& g = MakeWorld(25, 25);
    Frames(1, 1.0f);  // 1 - 0.33 - 0.33 - 0.33 leaves 0.01
    EXPECT_EQ(g.stepCount(), 3);
    EXPECT_NEAR(g.minStepTime, 0.01f, 1e-5);
}

TEST_F(Step, StepTimeAtOrBelowAMillisecondStandsStill) {
    ParticleLogic& g = MakeWorld(25, 25);
    // Exactly one millisecond is the boundary value and already counts as standing still; no time
    // is saved up for later either.
    registry->minParticleStepTime = 0.001f;
    Frames(30);
    EXPECT_EQ(g.stepCount(), 0);
    EXPECT_EQ(g.minStepTime, 0);
}

// Paying zero per step would never use up the frame's time. The normal 50 steps a second must
// still come out, and the warning must appear once, not in each of the 60 frames.
TEST_F(Step, MaximumStepTimeOfZeroDoesNotHangTheFrame) {
    ParticleLogic& g = MakeWorld(25, 25);
    registry->maxParticleStepTime = 0;
    Frames(60);
    EXPECT_NEAR(double(g.stepCount()), 50, 1);
    EXPECT_EQ(log->Texts(LogLevel::Warning).size(), 1u);
}

TEST_F(Step, DisabledComponentRunsNoSteps) {
    ParticleLogic& g = MakeWorld(25, 25);
    g.SetEnabled(false);
    Frames(30);
    EXPECT_EQ(g.stepCount(), 0);
}

class Scan : public SandTest {
protected:
    // These materials have no type of their own until a test passes them to MakeWorld, so a test
    // may still change their waiting or life before that call.
    void SetUp() override {
        SandTest::SetUp();
        waiter = NewMaterial("Waiter");
        waiter->waitFrames = 5;
        riser = NewMaterial("Riser");
        riser->moveChecks = {{D::Up, 1}};
        faller = NewMaterial("Faller");
        faller->moveChecks = {{D::Down, 1}};
    }
    ParticleObject* waiter = nullptr;
    ParticleObject* riser = nullptr;
    ParticleObject* faller = nullptr;
};

TEST_F(Scan, JumpOverASleepingChunkIsNotAlignedToTheNextChunk) {
    ParticleLogic& g = MakeWorld(50, 25, 25, 25, {waiter});
    // Row 0: the first occupied cell of sleeping chunk 0 is in its column 3.
    Put(waiter->type, 3, 0);
    for (int x = 25; x <= 28; ++x) Put(waiter->type, x, 0);
    // Row 1: nothing in chunk 0, so chunk 1 is scanned from its first column.
    for (int x = 25; x <= 28; ++x) Put(waiter->type, x, 1);
    // Chunk 0 is asleep, while chunk 1 is awake because of its mark from the last step. In row 0
    // the scan meets column 3 and jumps one chunk width, 3 + 25 = 28, instead of going to the
    // chunk border at 25.
    g.chunks(0, 0) = Chunk{false, false};
    g.chunks(1, 0) = Chunk{false, true};
    g.ParticlePhysicsStep();
    // The scan went on at x = 28: columns 0 to 2 of chunk 1 were passed over in row 0.
    EXPECT_EQ(Cell(3, 0).framesWaited, 5);
    EXPECT_EQ(Cell(25, 0).framesWaited, 5);
    EXPECT_EQ(Cell(26, 0).framesWaited, 5);
    EXPECT_EQ(Cell(27, 0).framesWaited, 5);
    // A visit to a waiting cell takes one off its counter, so 4 means visited once and 5 means
    // passed over.
    EXPECT_EQ(Cell(28, 0).framesWaited, 4);
    for (int x = 25; x <= 28; ++x) EXPECT_EQ(Cell(x, 1).framesWaited, 4) << x;
}

// If the scan met the riser again in the row above, it would climb two or more rows in a step. The
// check expects exactly one row per step: y = 3 after the first and 7 after the fifth.
TEST_F(Scan, RisingParticleIsNotProcessedTwiceInOneStep) {
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {riser});
    Put(riser->type, 10, 2);
    for (int step = 1; step <= 5; ++step) {
        g.ParticlePhysicsStep();
        EXPECT_EQ(TypeAt(10, 2 + step), riser->type) << step;
        EXPECT_EQ(Count(riser->type), 1);
    }
}

// Three steps count the wait down and the fourth moves the particle, which then waits again. Life
// drops with the moves, not with the steps: after 12 steps the particle is at y = 17 with a life
// of 997.
TEST_F(Scan, WaitingParticleActsEveryFourthStepAndDoesNotAgeWhileWaiting) {
    faller->waitFrames = 3;
    faller->life.liveForever = false;
    // Equal limits leave no room for a random lifetime, so the exact value can be checked.
    faller->life.minLifeTime = faller->life.maxLifeTime = 1000;
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {faller});
    Put(faller->type, 5, 20);
    int y = 20;
    for (int step = 1; step <= 12; ++step) {
        g.ParticlePhysicsStep();
        if (step % 4 == 0) --y;
        ASSERT_EQ(TypeAt(5, y), faller->type) << step;
        EXPECT_EQ(Cell(5, y).lifeTime, 1000 - (20 - y)) << step;
    }
}

TEST_F(Scan, MortalParticleWithoutLifeDiesBeforeItCanMove) {
    faller->life.liveForever = false;
    faller->life.minLifeTime = faller->life.maxLifeTime = 0;
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {faller});
    Put(faller->type, 5, 5);
    g.ParticlePhysicsStep();
    EXPECT_EQ(Count(faller->type), 0);
}

// The sand fills chunk rows 0 to 4. Rows 0 to 2 are deep inside and must be asleep after five
// steps, while row 4 holds the surface at y = 49. Row 3 lies between the two and is left
// unchecked. WasChunkUpdated takes cell coordinates, hence the factor of 10.
TEST_F(Scan, RestingPileFallsAsleepInsideWhileItsSurfaceStaysAwake) {
    ParticleLogic& g = MakeWorld(100, 100, 10, 10);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) Put(kSand, x, y);
    for (int i = 0; i < 5; ++i) g.ParticlePhysicsStep();
    int awakeInside = 0, awakeAtSurface = 0;
    for (int cx = 0; cx < 10; ++cx) {
        for (int cy = 0; cy < 3; ++cy) awakeInside += g.WasChunkUpdated(cx * 10, cy * 10) ? 1 : 0;
        awakeAtSurface += g.WasChunkUpdated(cx * 10, 40) ? 1 : 0;
    }
    EXPECT_EQ(awakeInside, 0);
    EXPECT_GT(awakeAtSurface, 5);
    EXPECT_EQ(Count(kSand), 5000);
}

TEST_F(Scan, MovementAloneNeverLosesOrDuplicatesAParticle) {
    // Every kind of move, sideways dispersion and pass-through swaps, but no
    // corrosion, spreading, reactions or death.
    ParticleObject* sinker = NewMaterial("Sinker");
    sinker->moveChecks = {{D::Down, 0.9f}, {D::RandomDownDiagonal, 0.5f, true}, {D::PlusRandom, 0.5f}};
    sinker->passThorugh = {0.5f, 1, 0.6f};
    ParticleObject* wanderer = NewMaterial("Wanderer");
    wanderer->moveChecks = {{D::EightRandom, 0.7f, true}, {D::XRandom, 1, true}, {D::TowardsHorisontalVelocity, 1}};
    wanderer->dispersionSpeedMax = 5;
    wanderer->passThorugh = {0, 0.4f, 0.5f};
    ParticleLogic& g = MakeWorld(48, 48, 16, 16, {sinker, wanderer});
    // The mix must be built after MakeWorld, because sinker and wanderer get their types 10 and 11
    // there.
    std::vector<std::pair<uint8_t, float>> mix = {{kSand, 2}, {kWater, 2}, {kGas, 1}, {kSnow, 1},
                                                  {sinker->type, 1}, {wanderer->type, 1}};
    FillRandom(g, 0.55f, mix);
    // The array covers the whole range of a uint8_t type, empty cells included, so a particle
    // turning into another type is caught as well as a lost or doubled one.
    std::array<int, 256> start = CountParticles(g);
    for (int step = 1; step <= 2000; ++step) {
        g.ParticlePhysicsStep();
        if (step % 250 == 0) {
            ASSERT_EQ(CountParticles(g), start) << "after step " << step;
        }
    }
}

// A saved world can hold any counter value. At the ends of the range a move
// must neither wrap (undefined, and a wrapped freshness would stay fresh
// for ever) nor lose the particle: the lowest value stays the lowest.
struct ExtremeCounterCase {
    const char* name;
    bool mortal;
    bool spreads;
    int32_t lifeTime;
    int32_t freshSpread;
    int32_t lifeAfter;   // after one fall (immortal: unchecked)
    int32_t freshAfter;  // after one fall (not spreading: unchecked)
};

class ExtremeCounters : public SandTest, public ::testing::WithParamInterface<ExtremeCounterCase> {};

TEST_P(ExtremeCounters, FallingParticleKeepsItsCountersInRange) {
    const ExtremeCounterCase& c = GetParam();
    ParticleObject* faller = NewMaterial("Faller");
    faller->moveChecks = {{D::Down, 1}};
    faller->corrosion = {0, 0.5f, 0.0f};  // takes the general path, never corrodes (chance 0)
    faller->life.liveForever = !c.mortal;
    if (c.spreads) {
        faller->spread.strength = 0.5f;
        faller->spread.chance = 0;  // fresh counting without growing
        faller->spread.freshForFrames = 5;
    }
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {faller});
    const uint8_t type = faller->type;
    Put(type, 10, 20);
    Cell(10, 20).lifeTime = c.lifeTime;
    Cell(10, 20).freshSpread = c.freshSpread;
    g.ParticlePhysicsStep();
    ASSERT_EQ(TypeAt(10, 19), type);
    if (c.mortal) {
        EXPECT_EQ(Cell(10, 19).lifeTime, c.lifeAfter);
    }
    if (c.spreads) {
        EXPECT_EQ(Cell(10, 19).freshSpread, c.freshAfter);
    }
    for (int i = 0; i < 30; ++i) g.ParticlePhysicsStep();
    EXPECT_EQ(Count(type), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtremeCounters,
    ::testing::Values(
        ExtremeCounterCase{"ImmortalAtTheLowestLife", false, false, INT32_MIN, 0, 0, 0},
        ExtremeCounterCase{"ImmortalSpreaderAtTheLowestFreshness", false, true, INT32_MIN, INT32_MIN, 0, INT32_MIN},
        ExtremeCounterCase{"MortalAtTheHighestLife", true, false, INT32_MAX, 0, INT32_MAX - 1, 0},
        ExtremeCounterCase{"MortalSpreaderAtTheHighestLifeAndLowestFreshness", true, true, INT32_MAX, INT32_MIN,
                           INT32_MAX - 1, INT32_MIN}),
    [](const ::testing::TestParamInfo<ExtremeCounterCase>& info) { return std::string(info.param.name); });

// The gap must be one of the eight cells around `cell`, since the test walls in just those.
struct GapCase {
    const char* name;
    Vec2i cell, gap;
};

class WalledIn : public SandTest, public ::testing::WithParamInterface<GapCase> {};

// A particle is passed over as walled in only when all eight neighbours are
// taken (or outside): with any one of them free, in the middle of the grid or
// at its border, its random-neighbour rule finds the gap.
TEST_P(WalledIn, OneFreeNeighbourLetsTheParticleMove) {
    const GapCase& c = GetParam();
    ParticleObject* hopper = NewMaterial("Hopper");
    hopper->moveChecks = {{D::EightRandom, 1}};
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {hopper});
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // For a cell at the border some of these positions lie outside the grid, such as (-1,
            // -1) around the corner (0, 0), so Put has to accept them without effect on the grid.
            const Vec2i n{c.cell.x + dx, c.cell.y + dy};
            if ((dx != 0 || dy != 0) && !(n == c.gap)) Put(kSolid, n.x, n.y);
        }
    Put(hopper->type, c.cell.x, c.cell.y);
    // One pick in eight per step: (7/8)^200 < 1e-11. A blocked pick marks
    // nothing, so the chunk is kept awake.
    for (int i = 0; i < 200 && TypeAt(c.gap.x, c.gap.y) == 0; ++i) {
        WakeAllChunks();
        g.ParticlePhysicsStep();
    }
    EXPECT_EQ(TypeAt(c.gap.x, c.gap.y), hopper->type);
    // The old cell must be empty too; otherwise the hopper would have been copied instead of
    // moved.
    EXPECT_EQ(TypeAt(c.cell.x, c.cell.y), 0);
}

// The eight middle cases cover each direction once, and three more test a corner and two edges,
// where part of the ring is outside the grid. Rows count upwards, so "Below" is y - 1. The names
// become test names and must be unique, with letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Gaps, WalledIn,
    ::testing::Values(GapCase{"MiddleBelowLeft", {10, 10}, {9, 9}}, GapCase{"MiddleBelow", {10, 10}, {10, 9}},
                      GapCase{"MiddleBelowRight", {10, 10}, {11, 9}}, GapCase{"MiddleLeft", {10, 10}, {9, 10}},
                      GapCase{"MiddleRight", {10, 10}, {11, 10}}, GapCase{"MiddleAboveLeft", {10, 10}, {9, 11}},
                      GapCase{"MiddleAbove", {10, 10}, {10, 11}}, GapCase{"MiddleAboveRight", {10, 10}, {11, 11}},
                      GapCase{"CornerAboveRight", {0, 0}, {1, 1}}, GapCase{"TopEdgeBelow", {12, 24}, {12, 23}},
                      GapCase{"RightEdgeLeft", {24, 12}, {23, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

// A world without waiting materials does not look at framesWaited in its scan,
// so a wait that came in another way must still be seen: a cell edited field by
// field, and a grid assigned whole whose cells wait.
class WaitsWithoutWaiters : public EngineTest {
protected:
    // Faller is the sole registered material, so it gets type 1, and it is given no wait of its
    // own. The world keeps pointers to both materials, which is why they are fixture members and
    // not locals.
    ParticleLogic& World() {
        faller.name = "Faller";
        faller.moveChecks = {{MoveDirection::Down, 1}};
        air.name = "Air";
        air.type = 0;
        SandWorldDef def;
        def.simWidth = def.simHeight = 25;
        def.materials = {&faller};
        def.air = &air;
        return *CreateSandWorld(def).logic;
    }
    // Reads through a const reference and returns a copy, so a check does not use the writable
    // access through which the tests edit cells.
    static Particle At(const ParticleLogic& g, int x, int y) { return g.particles(x, y); }
    ParticleObject faller, air;
};

TEST_F(WaitsWithoutWaiters, EditedCellWaitsItsSteps) {
    ParticleLogic& g = World();
    g.CreateParticle(1, 5, 5);
    // Two steps count this down to 0 with the particle still in place; the third lets it fall to
    // (5, 4).
    g.particles(5, 5).framesWaited = 2;
    g.ParticlePhysicsStep();
    g.ParticlePhysicsStep();
    EXPECT_EQ(At(g, 5, 5).type, 1);
    EXPECT_EQ(At(g, 5, 5).framesWaited, 0);
    g.ParticlePhysicsStep();
    EXPECT_EQ(At(g, 5, 5).type, 0);
    EXPECT_EQ(At(g, 5, 4).type, 1);
}

TEST_F(WaitsWithoutWaiters, AssignedGridWithWaitingCellsWaits) {
    ParticleLogic& g = World();
    ParticleGrid saved(25, 25);
    const size_t i = saved.Index(5, 5);
    saved.types()[i] = 1;  // the planes, as a loader writing them directly would
    saved.compactCounters()[i].framesWaited = 1;
    g.particles = saved;
    g.ParticlePhysicsStep();
    EXPECT_EQ(At(g, 5, 5).type, 1);
    EXPECT_EQ(At(g, 5, 5).framesWaited, 0);
    g.ParticlePhysicsStep();
    EXPECT_EQ(At(g, 5, 4).type, 1);
}

}  // namespace
}  // namespace sandsmash::testing

namespace sandsmash::testing {
namespace {

// A world is a plain object: no engine, its own random stream. Two worlds made
// with one seed stay equal cell for cell however their steps interleave and
// whatever the engine's shared source does meanwhile.
TEST(PlainWorld, SameSeedGivesTheSameWorldWithoutAnEngine) {
    ASSERT_EQ(Engine::Current(), nullptr);
    auto sand = ParticleObjectDefaults::CreateSandParticle();
    auto water = ParticleObjectDefaults::CreateWaterParticle();
    auto air = ParticleObjectDefaults::CreateAirParticle();
    air->type = 0;
    sand->type = 1;
    water->type = 2;
    SandWorldDef def;
    def.simWidth = def.simHeight = 50;
    def.materials = {sand.get(), water.get()};
    def.air = air.get();
    auto a = MakeParticleWorld(def, 77);
    auto b = MakeParticleWorld(def, 77);
    FillRandom(*a, 0.5f, {{1, 1}, {2, 1}});
    Random::InitState(1);
    FillRandom(*b, 0.5f, {{1, 1}, {2, 1}});
    // 60 frames of 1/60 s: 50 steps at the default step times.
    for (int frame = 0; frame < 60; ++frame) {
        a->Advance(1 / 60.0f, 0.02f, 0.33f);
        Random::Value();
    }
    for (int frame = 0; frame < 60; ++frame) b->Advance(1 / 60.0f, 0.02f, 0.33f);
    EXPECT_NEAR(double(a->stepCount()), 50, 1);
    ASSERT_EQ(a->stepCount(), b->stepCount());
    for (size_t i = 0; i < a->particles.size(); ++i) ASSERT_EQ(a->particles[i].type, b->particles[i].type) << i;
    EXPECT_EQ(a->Rng().NextU32(), b->Rng().NextU32());
}

}  // namespace
}  // namespace sandsmash::testing
