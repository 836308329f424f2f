/*
 * Checks how particles move in the sand grid: the single direction tests, sideways dispersion,
 * corrosion, pass-through and whole physics steps. The fixture builds a small world and keeps a
 * copy of its empty grid; a trial restores that copy, puts down a few particles, makes one call
 * and reads the cells back. Rules that depend on chance are run thousands of times and their
 * success rate is compared with the expected probability within six standard deviations. Some
 * tests also watch the shared random source and the chunk marks, because drawing a number or
 * waking a chunk is part of the behaviour they fix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {
namespace {

using D = MoveDirection;

// Bound for a count of successes out of n trials of probability p: 6 sigma.
double Sigmas6(double p, int n) { return 6 * std::sqrt(p * (1 - p) / n) + 1e-9; }

// The grid runs from 0 to 24 in both directions and y grows upwards, so Down means y - 1. Tests
// change the fields of mover after the world is built, and the world sees it because it works on
// the same object.
class Movement : public SandTest {
protected:
    void SetUp() override {
        SandTest::SetUp();
        mover = NewMaterial("Mover");
        MakeWorld(25, 25, 25, 25, {mover});
        // Taken after the world is complete and before any particle is placed. Restoring it resets
        // the cells alone: chunk marks and the random source carry on from trial to trial, so
        // tests that look at marks put the chunks to sleep first.
        empty_ = logic->particles;
    }
    // Empties the grid between trials (a copy of the grid as set up: cheap).
    void Clear() { logic->particles = empty_; }
    // Runs `trial` n times on a cleared grid and returns the fraction for which
    // `success` held afterwards.
    double Fraction(int n, const std::function<void()>& trial, const std::function<bool()>& success) {
        int hits = 0;
        for (int i = 0; i < n; ++i) {
            Clear();
            trial();
            hits += success() ? 1 : 0;
        }
        // The cast comes before the division, which would otherwise be done in integers and give 0
        // for anything short of n hits. n must be above zero.
        return double(hits) / n;
    }
    // Runs a single direction test, without the movement chances and rule order that a full step
    // applies. The result tells whether the test succeeded.
    bool Test(D direction, Vec2i pos, ParticleObject* m) { return logic->CheckParticleMove(direction, pos, m); }

    ParticleObject* mover = nullptr;
    ParticleGrid empty_;
};

struct ShapeCase {
    const char* name;
    D direction;
    Vec2i to;  // where a particle in the middle of an empty grid ends
};

class MovementShape : public Movement, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(MovementShape, MovesOneCellIntoAnEmptyNeighbour) {
    const ShapeCase& c = GetParam();
    Put(mover->type, 12, 12);
    Cell(12, 12).fluidHVel = 1;  // for TowardsHorisontalVelocity
    // With free cells all round, these directions leave nothing to chance, so one call is enough.
    // The directions that pick at random have their own tests below.
    EXPECT_TRUE(Test(c.direction, {12, 12}, mover));
    EXPECT_EQ(TypeAt(12, 12), 0);
    EXPECT_EQ(TypeAt(c.to.x, c.to.y), mover->type);
    EXPECT_TRUE(Cell(c.to.x, c.to.y).hasBeenUpdated);
    // Source and target alone would not reveal a stray copy in a third cell.
    EXPECT_EQ(Count(mover->type), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, MovementShape,
    ::testing::Values(ShapeCase{"Down", D::Down, {12, 11}}, ShapeCase{"DownRight", D::DownRight, {13, 11}},
                      ShapeCase{"DownLeft", D::DownLeft, {11, 11}},
                      ShapeCase{"TowardsVelocity", D::TowardsHorisontalVelocity, {13, 12}},
                      ShapeCase{"Right", D::Right, {13, 12}}, ShapeCase{"Left", D::Left, {11, 12}},
                      ShapeCase{"Up", D::Up, {12, 13}}, ShapeCase{"UpRight", D::UpRight, {13, 13}},
                      ShapeCase{"UpLeft", D::UpLeft, {11, 13}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EdgeCase {
    const char* name;
    D direction;
    Vec2i pos;
    // Fixes where the random number is drawn. Moving a draw before or after the edge check changes
    // the sequence seen by everything that follows, even if this move ends the same way.
    bool drawsFirst;  // the test draws its direction before it refuses
};

class MovementEdge : public Movement, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(MovementEdge, RefusesAtTheGridEdgeWithoutTouchingAnything) {
    const EdgeCase& c = GetParam();
    // With drawsFirst about half of the 64 trials point outwards, so roughly 32 refusals with a
    // standard deviation of 4 are expected; more than 10 is a loose bound that chance will
    // practically not break.
    int refusals = 0;
    for (int trial = 0; trial < 64; ++trial) {
        Clear();
        Put(mover->type, c.pos.x, c.pos.y);
        // Points the velocity at the nearer side wall, so that TowardsHorisontalVelocity aims out
        // of the grid at x = 0 and at x = 24.
        Cell(c.pos.x, c.pos.y).fluidHVel = c.pos.x == 0 ? -1 : 1;
        SleepAllChunks();
        // A copy of the generator state, which later replays what the live source would give if
        // nobody had drawn from it.
        RandomSource before = Random::Source();
        const bool moved = Test(c.direction, c.pos, mover);
        // Takes one number from each source. They are equal if the test drew nothing; after a draw
        // the live source is ahead and gives another number.
        const bool drew = Random::Source().NextU32() != before.NextU32();
        if (!moved) {
            ++refusals;
            EXPECT_EQ(TypeAt(c.pos.x, c.pos.y), mover->type);
            EXPECT_EQ(Count(mover->type), 1);
            // A refused move at the edge must not wake the chunk either, or resting material along
            // the walls would keep it active.
            EXPECT_TRUE(MarkedChunks().empty());
            if (!c.drawsFirst) {
                EXPECT_FALSE(drew);
            }
        }
    }
    // Fixed-direction tests always refuse; a drawn direction refuses when it points out.
    if (c.drawsFirst)
        EXPECT_GT(refusals, 10);
    else
        EXPECT_EQ(refusals, 64);
}

// The two diagonal tests differ on purpose of these cases: RandomDownDiagonal draws at a side wall
// and may still move inwards, while RandomUpDiagonal refuses at either side wall before drawing.
// At the bottom or top both refuse without a draw.
INSTANTIATE_TEST_SUITE_P(
    Edges, MovementEdge,
    ::testing::Values(EdgeCase{"DownAtBottom", D::Down, {5, 0}, false},
                      EdgeCase{"RandomDownDiagonalAtBottom", D::RandomDownDiagonal, {5, 0}, false},
                      EdgeCase{"RandomDownDiagonalAtLeftEdge", D::RandomDownDiagonal, {0, 5}, true},
                      EdgeCase{"RandomDownDiagonalAtRightEdge", D::RandomDownDiagonal, {24, 5}, true},
                      EdgeCase{"DownRightAtRightEdge", D::DownRight, {24, 5}, false},
                      EdgeCase{"DownRightAtBottom", D::DownRight, {5, 0}, false},
                      EdgeCase{"DownLeftAtLeftEdge", D::DownLeft, {0, 5}, false},
                      EdgeCase{"TowardsVelocityAtLeftEdge", D::TowardsHorisontalVelocity, {0, 5}, false},
                      EdgeCase{"TowardsVelocityAtRightEdge", D::TowardsHorisontalVelocity, {24, 5}, false},
                      EdgeCase{"RandomHorisontalAtLeftEdge", D::RandomHorisontal, {0, 5}, true},
                      EdgeCase{"RightAtRightEdge", D::Right, {24, 5}, false},
                      EdgeCase{"LeftAtLeftEdge", D::Left, {0, 5}, false},
                      EdgeCase{"UpAtTop", D::Up, {5, 24}, false},
                      EdgeCase{"RandomUpDiagonalAtTop", D::RandomUpDiagonal, {5, 24}, false},
                      EdgeCase{"RandomUpDiagonalAtLeftEdgeBeforeTheDraw", D::RandomUpDiagonal, {0, 5}, false},
                      EdgeCase{"RandomUpDiagonalAtRightEdgeBeforeTheDraw", D::RandomUpDiagonal, {24, 5}, false},
                      EdgeCase{"UpRightAtRightEdge", D::UpRight, {24, 5}, false},
                      EdgeCase{"UpLeftAtTop", D::UpLeft, {5, 24}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Movement, RandomChoicesLeanRightByTheThreshold) {
    // v > 0.499 picks right: probability 0.501 (the float draw is uniform on [0, 1]).
    const int n = 20000;
    for (D direction : {D::RandomDownDiagonal, D::RandomHorisontal, D::RandomUpDiagonal}) {
        // One success test serves all three directions, as each can reach just one of the cells:
        // (13, 11), (13, 12) or (13, 13). The tolerance is 6 * sqrt(0.501 * 0.499 / 20000), about
        // 0.021.
        double right = Fraction(
            n, [&] { Put(mover->type, 12, 12); Test(direction, {12, 12}, mover); },
            [&] { return TypeAt(13, 11) == mover->type || TypeAt(13, 12) == mover->type ||
                         TypeAt(13, 13) == mover->type; });
        EXPECT_NEAR(right, 0.501, Sigmas6(0.501, n)) << int(direction);
    }
}

TEST_F(Movement, RandomNeighbourTestsPickEachNeighbourEquallyAndNeverRetry) {
    struct Case {
        D direction;
        std::vector<Vec2i> neighbours;
    };
    const Case cases[] = {
        {D::PlusRandom, {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}},
        {D::XRandom, {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}},
        {D::EightRandom, {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}}},
    };
    for (const Case& c : cases) {
        const int n = 8000;
        std::vector<int> hits(c.neighbours.size());
        for (int i = 0; i < n; ++i) {
            Clear();
            Put(mover->type, 12, 12);
            // All neighbours are free, so whichever is picked the call must move. That also means
            // each trial adds exactly one hit.
            ASSERT_TRUE(Test(c.direction, {12, 12}, mover));
            for (size_t k = 0; k < c.neighbours.size(); ++k)
                hits[k] += TypeAt(12 + c.neighbours[k].x, 12 + c.neighbours[k].y) == mover->type ? 1 : 0;
        }
        // A share of 0.25 for the four-way tests and 0.125 for the eight-way one, with tolerances
        // of about 0.029 and 0.022 at 8000 trials.
        const double p = 1.0 / c.neighbours.size();
        for (size_t k = 0; k < hits.size(); ++k) EXPECT_NEAR(double(hits[k]) / n, p, Sigmas6(p, n));
    }
}

TEST_F(Movement, RandomNeighbourAtTheEdgeThatPicksOutwardReturnsFalse) {
    // At (0, 5) with right and down blocked, PlusRandom picks up (moves) or
    // right / down / left (blocked or outside): a quarter of the calls move.
    const int n = 8000;
    int moved = 0;
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(kSolid, 1, 5);
        Put(kSolid, 0, 4);
        Put(mover->type, 0, 5);
        const bool result = Test(D::PlusRandom, {0, 5}, mover);
        ASSERT_EQ(Count(mover->type), 1);
        // Up is the one free neighbour, so true has to mean that the particle is there. Retrying
        // until a free cell came up would move it on every call and give a rate of 1 instead of
        // 0.25.
        ASSERT_EQ(result, TypeAt(0, 6) == mover->type);
        moved += result ? 1 : 0;
    }
    EXPECT_NEAR(double(moved) / n, 0.25, Sigmas6(0.25, n));
    // All neighbours occupied or outside: false without a draw.
    Clear();
    Put(kSolid, 1, 5);
    Put(kSolid, 0, 4);
    Put(kSolid, 0, 6);
    Put(mover->type, 0, 5);
    EXPECT_FALSE(Test(D::PlusRandom, {0, 5}, mover));
}

TEST_F(Movement, SandAboveAnEmptyCellFallsWithProbabilityOfItsFirstRule) {
    const int n = 20000;
    int fell = 0, stayedAndMarked = 0;
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(kSand, 12, 12);
        // Done for every trial because Clear does not touch the chunks, and a mark from an earlier
        // trial would count as one from this step.
        for (Chunk& c : logic->chunks) c = Chunk{false, true};  // active, nothing marked yet
        logic->ParticlePhysicsStep();
        if (TypeAt(12, 11) == kSand) {
            ++fell;
        } else {
            // Both lower diagonals are free as well, so staying put shows that a failed chance on
            // the first rule ends the turn instead of passing on to the next rule.
            ASSERT_EQ(TypeAt(12, 12), kSand);
            // The failed draw marked the chunk (its sides are open), so it stays awake.
            stayedAndMarked += logic->chunks(0, 0).updatedLastFrame ? 1 : 0;
        }
    }
    EXPECT_NEAR(double(fell) / n, 0.94, Sigmas6(0.94, n));
    // Without the mark a grain that was merely unlucky could be left hanging in the air, so it is
    // required for every grain that stayed.
    EXPECT_EQ(stayedAndMarked, n - fell);
}

TEST_F(Movement, GrainAtTheLeftEdgeWhoseDiagonalPicksLeftGoesOnToDownRight) {
    // Down is blocked. Down 0.94, then RandomDownDiagonal 0.84: right (0.501)
    // moves; left refuses at x = 0 and DownRight (0.6) moves the same way.
    const int n = 20000;
    double moved = Fraction(
        n,
        [&] {
            Put(kSolid, 0, 0);
            Put(kSand, 0, 1);
            logic->ParticlePhysicsStep();
        },
        [&] { return TypeAt(1, 0) == kSand; });
    // A passed chance with a blocked cell goes on to the next rule, hence the product. 0.499 * 0.6
    // is 0.2994, plus 0.501 gives 0.8004, and times 0.94 * 0.84 = 0.7896 comes to about 0.632.
    const double p = 0.94 * 0.84 * (0.501 + 0.499 * 0.6);
    EXPECT_NEAR(moved, p, Sigmas6(p, n));
}

TEST_F(Movement, PlainMoveCarriesLifeAndFreshnessAndRestartsTheWait) {
    mover->waitFrames = 4;
    mover->spread.strength = 0.5f;
    // The limit 9 differs from the 6 set below, so a counter that is restarted can be told from
    // one that is carried along.
    mover->spread.freshForFrames = 9;
    mover->life.liveForever = false;
    mover->life.minLifeTime = 50;
    mover->life.maxLifeTime = 60;
    Put(mover->type, 12, 12);
    // Cell gives a handle onto the grid, not a copy of the values: writes through from reach the
    // cell, and after the move the same handle reads type 0.
    auto from = Cell(12, 12);
    from.lifeTime = 20;
    from.freshSpread = 6;
    from.framesWaited = 0;
    from.fluidHVel = 1;
    Cell(12, 11).fluidHVel = -1;
    logic->MoveParticle({12, 12}, mover->type, {0, -1});
    auto to = Cell(12, 11);
    EXPECT_EQ(to.type, mover->type);
    // The move itself counts down: 20 becomes 19 and the freshness 6 becomes 5. The wait goes the
    // other way, from 0 back to waitFrames, and the total life time is taken from the material's
    // range of 50 to 60.
    EXPECT_EQ(to.lifeTime, 19);
    EXPECT_EQ(to.freshSpread, 5);
    EXPECT_EQ(to.framesWaited, 4);
    EXPECT_GE(to.totalLifeTime, 50);
    EXPECT_LE(to.totalLifeTime, 60);
    EXPECT_TRUE(to.hasBeenUpdated);
    EXPECT_EQ(to.fluidHVel, -1);  // plain moves leave the velocity alone
    EXPECT_EQ(from.type, 0);
    EXPECT_EQ(from.fluidHVel, 1);
}

TEST_F(Movement, SidewaysMoveWritesItsDirectionAndClearsTheOldCell) {
    Put(kWater, 24, 5);
    Cell(24, 5).fluidHVel = 1;
    // The velocity points out of the grid at x = 24, so following it fails and leaves the water in
    // place for the direct call below.
    EXPECT_FALSE(logic->CheckParticleTowardsVelocity({24, 5}, water));
    logic->MoveLiquidParticle({24, 5}, kWater, -1);
    EXPECT_EQ(Cell(23, 5).fluidHVel, -1);
    // Unlike the plain move, a sideways move resets the velocity it leaves behind, so the emptied
    // cell does not pass a direction on to its next occupant.
    EXPECT_EQ(Cell(24, 5).fluidHVel, 0);
    EXPECT_EQ(Cell(24, 5).type, 0);
}

TEST_F(Movement, DispersionStopsAtTheFirstOccupiedCell) {
    mover->dispersionSpeedMin = 1;
    mover->dispersionSpeedMax = 16;
    Put(mover->type, 5, 5);
    // The wall is right beside the particle, so there is no cell to enter and the call reports
    // failure, although a minimum of 1 is set.
    Put(kSolid, 6, 5);
    EXPECT_FALSE(logic->DisperseParticle({5, 5}, mover, 1));
    EXPECT_EQ(TypeAt(5, 5), mover->type);
    // One free cell, then a wall: exactly one cell, whatever the draws.
    Clear();
    Put(mover->type, 5, 5);
    Put(kSolid, 3, 5);
    EXPECT_TRUE(logic->DisperseParticle({5, 5}, mover, -1));
    EXPECT_EQ(TypeAt(4, 5), mover->type);
    EXPECT_EQ(Cell(4, 5).fluidHVel, -1);
}

TEST_F(Movement, DispersionDistanceNeedsAFreshDrawPerCell) {
    // Range 1 to 16 on a free row: from distance k it goes on with probability (16 - k) / 16.
    mover->dispersionSpeedMin = 1;
    mover->dispersionSpeedMax = 16;
    const int n = 20000;
    // The particle starts at x = 0, so the column where it ends is also the distance covered.
    std::vector<int> distance(25);
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(mover->type, 0, 5);
        ASSERT_TRUE(logic->DisperseParticle({0, 5}, mover, 1));
        for (int x = 1; x < 25; ++x)
            if (TypeAt(x, 5) == mover->type) ++distance[x];
    }
    double atLeast = 1;
    // Expected shares are 1, then 15/16 = 0.9375, then 0.9375 * 14/16 = 0.820 and so on. One draw
    // for the whole distance would give 0.875 at distance 3, far outside the tolerance of about
    // 0.016. At distance 1 the deviation is zero, and the small constant in Sigmas6 is all the
    // room left.
    for (int k = 1; k <= 6; ++k) {
        int reached = 0;
        for (int d = k; d < 25; ++d) reached += distance[d];
        EXPECT_NEAR(double(reached) / n, atLeast, Sigmas6(atLeast, n)) << "distance " << k;
        atLeast *= (16.0 - k) / 16.0;
    }
}

TEST_F(Movement, DispersionBoundBelowOneSucceedsWithoutMovingOrLosingTheParticle) {
    mover->dispersionSpeedMin = 0;
    mover->dispersionSpeedMax = 0;
    Put(mover->type, 5, 5);
    // True does not imply a change of cell here. The code must not clear the old cell after
    // writing the new one in this case, since both are the same and the particle would vanish.
    EXPECT_TRUE(logic->DisperseParticle({5, 5}, mover, 1));
    EXPECT_EQ(TypeAt(5, 5), mover->type);
    EXPECT_EQ(Count(mover->type), 1);
    EXPECT_TRUE(logic->CheckParticleRight({5, 5}, mover));
    EXPECT_EQ(TypeAt(5, 5), mover->type);
}

struct CorrosionCase {
    const char* target;
    uint8_t type;
    double probability;
};

class Corrosion : public Movement, public ::testing::WithParamInterface<CorrosionCase> {};

TEST_P(Corrosion, AcidEatsDownwardWithStrengthMinusResistanceTimesChance) {
    const CorrosionCase& c = GetParam();
    const int n = 20000;
    int ate = 0;
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(c.type, 12, 11);
        Put(kAcid, 12, 12);
        // Clears the marks of the previous trial, so that the one found after a failed draw must
        // come from this call.
        SleepAllChunks();
        const bool result = logic->CorrodeParticle({12, 12}, acid, {0, -1}, false);
        ASSERT_EQ(result, TypeAt(12, 11) == kAcid);
        if (result) {
            ++ate;
            // The acid takes the place of what it ate and leaves an empty cell, so the target is
            // destroyed and not swapped as with pass-through.
            ASSERT_EQ(TypeAt(12, 12), 0);
        } else {
            // A failed draw marks the chunk (with the surroundings test) and moves nothing.
            ASSERT_EQ(TypeAt(12, 11), c.type);
            ASSERT_FALSE(MarkedChunks().empty());
        }
    }
    EXPECT_NEAR(double(ate) / n, c.probability, Sigmas6(c.probability, n));
}

// For Water and Fire the tolerance shrinks to 1e-9, while a single hit in 20000 would already give
// 0.00005, so not one success is allowed. These cases still have to mark the chunk on each
// failure.
INSTANTIATE_TEST_SUITE_P(Presets, Corrosion,
                         ::testing::Values(CorrosionCase{"Sand", kSand, 0.225}, CorrosionCase{"Solid", kSolid, 0.375},
                                           CorrosionCase{"Snow", kSnow, 0.375}, CorrosionCase{"Corruption", kCorruption, 0.375},
                                           CorrosionCase{"Water", kWater, 0}, CorrosionCase{"Fire", kFire, 0}),
                         [](const auto& info) { return std::string(info.param.target); });

TEST_F(Movement, AcidNeverCorrodesItsOwnKindOrDiagonally) {
    Put(kAcid, 12, 11);
    Put(kAcid, 12, 12);
    RandomSource before = Random::Source();
    EXPECT_FALSE(logic->CorrodeParticle({12, 12}, acid, {0, -1}, false));
    // Equal numbers show that the test for its own kind refuses before it draws.
    EXPECT_EQ(Random::Source().NextU32(), before.NextU32());
    // Resting on sand with sand diagonally below: diagonal tests never corrode.
    Clear();
    Put(kSand, 11, 11);
    Put(kSand, 13, 11);
    Put(kAcid, 12, 12);
    // Corrosion has a chance of 0.225 per try against sand, so 400 tries without a loss
    // practically rule it out for the diagonals.
    for (int i = 0; i < 200; ++i) {
        EXPECT_FALSE(logic->CheckParticleDownRight({12, 12}, acid));
        EXPECT_FALSE(logic->CheckParticleDownLeft({12, 12}, acid));
    }
    EXPECT_EQ(Count(kSand), 2);
}

TEST_F(Movement, AcidAboveWaterFallsBackToTheRestOfTheDownTest) {
    // Corrosion fails (probability below zero), pass-through is off, the cell is
    // occupied: Down is false. Over an empty cell the plain move happens anyway.
    Put(kWater, 12, 11);
    Put(kAcid, 12, 12);
    EXPECT_FALSE(logic->CheckParticleDown({12, 12}, acid));
    EXPECT_EQ(TypeAt(12, 11), kWater);
    Clear();
    Put(kAcid, 12, 12);
    EXPECT_TRUE(logic->CheckParticleDown({12, 12}, acid));
    EXPECT_EQ(TypeAt(12, 11), kAcid);
}

class PassThrough : public Movement {
protected:
    // The base set-up has to run first, because it creates mover; until then the pointer is null.
    void SetUp() override {
        Movement::SetUp();
        mover->passThorugh = {0, 0.8f, 0.5f};  // strength 0.8, chance 0.5
        water->passThorugh.resistance = 0.2f;   // (0.8 - 0.2) * 0.5 = 0.3
    }
};

TEST_F(PassThrough, SwapsWithStrengthMinusResistanceTimesChance) {
    const int n = 20000;
    int swapped = 0;
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(kWater, 12, 11);
        Put(mover->type, 12, 12);
        SleepAllChunks();
        const bool result = logic->CanPassThroughParticle({12, 12}, mover, {0, -1}, false);
        if (result) {
            ++swapped;
            ASSERT_EQ(TypeAt(12, 11), mover->type);
            ASSERT_EQ(TypeAt(12, 12), kWater);
        } else {
            // A failed draw leaves the particle where it was but flags it as updated, and wakes
            // the chunk so that it gets another chance.
            ASSERT_EQ(TypeAt(12, 12), mover->type);
            ASSERT_TRUE(Cell(12, 12).hasBeenUpdated);
            ASSERT_FALSE(MarkedChunks().empty());
        }
    }
    EXPECT_NEAR(double(swapped) / n, 0.3, Sigmas6(0.3, n));
}

TEST_F(PassThrough, DisplacedMaterialReappearsWithFreshCounters) {
    gas->passThorugh.resistance = -1;  // (0.8 + 1) * 0.5 = 0.9 ... keep trying until it swaps
    // Each attempt swaps with probability 0.9, so a hundred failures in a row will not happen in
    // practice; the ASSERT after the loop covers that case.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Clear();
        Put(kGas, 12, 11);
        Cell(12, 11).framesWaited = 0;
        // The value 3 lies outside the 500 to 600 expected for gas, so a swap that carried the old
        // counter along would be caught.
        Cell(12, 11).totalLifeTime = 3;
        Put(mover->type, 12, 12);
        if (logic->CanPassThroughParticle({12, 12}, mover, {0, -1}, false)) break;
    }
    ASSERT_EQ(TypeAt(12, 12), kGas);
    EXPECT_EQ(Cell(12, 12).framesWaited, gas->waitFrames);
    EXPECT_GE(Cell(12, 12).totalLifeTime, 500);
    EXPECT_LE(Cell(12, 12).totalLifeTime, 600);
}

TEST_F(PassThrough, IntoAnEmptyCellLeavesItEmpty) {
    // (1 - 0) * 1 is 1, so a single call is certain to succeed and no trials are needed.
    mover->passThorugh = {0, 1, 1};  // probability 1 against air's resistance 0
    Put(mover->type, 12, 12);
    EXPECT_TRUE(logic->CanPassThroughParticle({12, 12}, mover, {0, -1}, false));
    EXPECT_EQ(TypeAt(12, 11), mover->type);
    // The swap puts back what was in the target, which is air here, so the old cell must read as
    // empty with no second copy of mover.
    EXPECT_EQ(TypeAt(12, 12), 0);
    EXPECT_EQ(Count(mover->type), 1);
}

TEST_F(PassThrough, SidewaysSwapUsesTheLiquidMove) {
    // (2 - 0.2) * 1 is 1.8; anything from 1 upwards is certain.
    mover->passThorugh = {0, 2, 1};
    Put(kWater, 13, 12);
    Put(mover->type, 12, 12);
    // The last argument selects the sideways form of the swap. It records the direction 1 in the
    // cell entered and resets the velocity of the cell left to 0, even though water now stands
    // there.
    EXPECT_TRUE(logic->CanPassThroughParticle({12, 12}, mover, {1, 0}, true));
    EXPECT_EQ(TypeAt(13, 12), mover->type);
    EXPECT_EQ(Cell(13, 12).fluidHVel, 1);
    EXPECT_EQ(TypeAt(12, 12), kWater);
    EXPECT_EQ(Cell(12, 12).fluidHVel, 0);
}

}  // namespace
}  // namespace sandsmash::testing
