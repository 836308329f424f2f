#include <gtest/gtest.h>

#include <cmath>

#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {
namespace {

double Sigmas6(double p, int n) { return 6 * std::sqrt(p * (1 - p) / n) + 1e-9; }

class Reactions : public SandTest {
protected:
    void SetUp() override {
        SandTest::SetUp();
        reactor = NewMaterial("Reactor");  // no movement rules
        MakeWorld(25, 25, 25, 25, {reactor});
        empty_ = logic->particles;
    }
    // Empties the grid between trials (a copy of the grid as set up: cheap).
    void Clear() { logic->particles = empty_; }
    ParticleObject* reactor = nullptr;
    ParticleGrid empty_;
};

TEST_F(Reactions, ParticleSurroundedByItsOwnKindDoesNotReact) {
    reactor->collision = {{nullptr, nullptr, 1}};  // reacts to empty cells
    for (Vec2i c : {Vec2i{12, 12}, Vec2i{12, 13}, Vec2i{12, 11}, Vec2i{13, 12}, Vec2i{11, 12}}) Put(reactor->type, c.x, c.y);
    // Diagonals are empty, but only the four sides count.
    logic->CollideWithParticles({12, 12}, reactor);
    EXPECT_EQ(TypeAt(12, 12), reactor->type);
    // In a corner the border counts as its own kind.
    Clear();
    Put(reactor->type, 0, 0);
    Put(reactor->type, 1, 0);
    Put(reactor->type, 0, 1);
    logic->CollideWithParticles({0, 0}, reactor);
    EXPECT_EQ(TypeAt(0, 0), reactor->type);
}

TEST_F(Reactions, EntryWithoutTouchingParticleReactsToEmptyNeighboursButNeverToTheBorder) {
    reactor->collision = {{nullptr, nullptr, 1}};
    Put(reactor->type, 0, 0);
    Put(kSolid, 1, 0);
    Put(kSolid, 0, 1);
    for (int i = 0; i < 50; ++i) logic->CollideWithParticles({0, 0}, reactor);
    EXPECT_EQ(TypeAt(0, 0), reactor->type);
    logic->DeleteParticle(1, 0);
    logic->CollideWithParticles({0, 0}, reactor);
    EXPECT_EQ(TypeAt(0, 0), 0);  // no becomeParticle: the cell empties
}

TEST_F(Reactions, BecomeParticleTransformsTheReactingCellNeverTheNeighbour) {
    reactor->collision = {{water, smoke, 1}};
    Put(reactor->type, 12, 12);
    Put(kWater, 13, 12);
    logic->CollideWithParticles({12, 12}, reactor);
    EXPECT_EQ(TypeAt(12, 12), kSmoke);
    EXPECT_EQ(TypeAt(13, 12), kWater);
    EXPECT_GE(Cell(12, 12).totalLifeTime, 100);  // a new smoke particle, fresh counters
}

TEST_F(Reactions, EachTouchingNeighbourIsOneIndependentDraw) {
    reactor->collision = {{water, nullptr, 0.5f}};
    const int n = 20000;
    for (int touching : {1, 2, 4}) {
        int reacted = 0;
        for (int i = 0; i < n; ++i) {
            Clear();
            Put(reactor->type, 12, 12);
            const Vec2i sides[] = {{12, 11}, {13, 12}, {11, 12}, {12, 13}};
            for (int k = 0; k < 4; ++k) Put(k < touching ? kWater : kSolid, sides[k].x, sides[k].y);
            logic->CollideWithParticles({12, 12}, reactor);
            reacted += TypeAt(12, 12) == 0 ? 1 : 0;
        }
        const double p = 1 - std::pow(0.5, touching);
        EXPECT_NEAR(double(reacted) / n, p, Sigmas6(p, n)) << touching;
    }
}

TEST_F(Reactions, LaterEntriesStillRunAfterAReactionAndTheLastOneWins) {
    reactor->collision = {{water, sand, 1}, {water, snow, 1}};
    Put(reactor->type, 12, 12);
    Put(kWater, 12, 11);
    logic->CollideWithParticles({12, 12}, reactor);
    EXPECT_EQ(TypeAt(12, 12), kSnow);
}

TEST_F(Reactions, TransformedParticleActsAsItsNewMaterialInTheSameStep) {
    reactor->collision = {{water, sand, 1}};
    sand->moveChecks = {{MoveDirection::Down, 1}};
    Put(reactor->type, 12, 12);
    Put(kWater, 13, 12);
    logic->ParticlePhysicsStep();
    EXPECT_EQ(TypeAt(12, 11), kSand);
    EXPECT_EQ(TypeAt(12, 12), 0);
}

TEST_F(Reactions, FireSpreadsOnlyDiagonallyIntoWeakMaterials) {
    // Fire: strength 0.59, chance 1, four diagonal picks, stops at the first attempt,
    // never into empty cells. With all four diagonals of one material every pick
    // is an attempt: probability (0.59 - resistance) per step.
    struct Case {
        uint8_t type;
        double p;
    };
    for (Case c : {Case{kSolid, 0.59}, Case{kGas, 0.59}, Case{kCorruption, 0.59}, Case{kSand, 0}, Case{kWater, 0},
                   Case{kSnow, 0}}) {
        const int n = 6000;
        int spread = 0;
        for (int i = 0; i < n; ++i) {
            Clear();
            Put(kFire, 12, 12);
            for (Vec2i d : {Vec2i{1, 1}, Vec2i{1, -1}, Vec2i{-1, 1}, Vec2i{-1, -1}}) Put(c.type, 12 + d.x, 12 + d.y);
            Put(kSolid, 12, 13);  // a side neighbour is never picked by XRandom
            logic->SpreadParticle({12, 12}, fire);
            spread += Count(kFire) - 1;
            ASSERT_EQ(TypeAt(12, 13), kSolid);
        }
        EXPECT_NEAR(double(spread) / n, c.p, Sigmas6(c.p, n)) << int(c.type);
    }
}

TEST_F(Reactions, PicksOfEmptyCellsDoNotCountAsAttempts) {
    // One solid diagonal, three empty ones: some of the four picks must land on
    // the solid (1 - (3/4)^4), and then it catches with 0.59.
    const int n = 20000;
    int spread = 0;
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(kFire, 12, 12);
        Put(kSolid, 13, 13);
        logic->SpreadParticle({12, 12}, fire);
        spread += TypeAt(13, 13) == kFire ? 1 : 0;
    }
    const double p = (1 - std::pow(0.75, 4)) * 0.59;
    EXPECT_NEAR(double(spread) / n, p, Sigmas6(p, n));
}

TEST_F(Reactions, CorruptionGrowsIntoEmptyCellsAndWeakerMaterials) {
    // Strength 1, chance 0.083, eight neighbours, into air too: (1 - resistance) x 0.083.
    struct Case {
        uint8_t type;
        double p;
    };
    for (Case c : {Case{0, 0.083}, Case{kSolid, 0.083}, Case{kSand, 0.0332}, Case{kWater, 0.0332}, Case{kFire, 0}}) {
        const int n = 10000;
        int grew = 0;
        for (int i = 0; i < n; ++i) {
            Clear();
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (c.type != 0) Put(c.type, 12 + dx, 12 + dy);
            Put(kCorruption, 12, 12);
            logic->SpreadParticle({12, 12}, corruption);
            grew += Count(kCorruption) - 1;
        }
        EXPECT_NEAR(double(grew) / n, c.p, Sigmas6(c.p, n)) << int(c.type);
    }
}

TEST_F(Reactions, WithoutSpreadOnceEveryPickIsTried) {
    corruption->spread.spreadOnce = false;
    corruption->spread.chance = 1;  // every attempt succeeds
    Put(kCorruption, 12, 12);
    logic->SpreadParticle({12, 12}, corruption);
    // Four picks into eight empty neighbours: between one and four new particles.
    const int grown = Count(kCorruption) - 1;
    EXPECT_GE(grown, 1);
    EXPECT_LE(grown, 4);
}

TEST_F(Reactions, SpreadingMarksNothingWhenSurroundedByItsOwnKind) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) Put(kCorruption, 12 + dx, 12 + dy);
    SleepAllChunks();
    RandomSource before = Random::Source();
    logic->SpreadParticle({12, 12}, corruption);
    EXPECT_TRUE(MarkedChunks().empty());
    EXPECT_EQ(Random::Source().NextU32(), before.NextU32());
}

TEST_F(Reactions, NewlySpreadParticleDoesNotActInTheStepThatMadeIt) {
    // Spreading up-right reaches a cell the scan has yet to visit.
    fire->spread.spreadChecks = 1;
    fire->spread.spreadDirection = SpreadDirection::XRandom;
    ParticleObject* fuel = solid;
    for (int attempt = 0; attempt < 200 && TypeAt(13, 13) != kFire; ++attempt) {
        Clear();
        Put(kFire, 12, 12);
        Put(fuel->type, 13, 13);
        Cell(12, 12).lifeTime = 40;
        logic->ParticlePhysicsStep();
    }
    ASSERT_EQ(TypeAt(13, 13), kFire);
    // Not processed: neither aged nor faded (the drawing then cleared its mark).
    EXPECT_EQ(Cell(13, 13).lifeTime, Cell(13, 13).totalLifeTime);
    EXPECT_EQ(Cell(13, 13).freshSpread, 10);
    EXPECT_FALSE(Cell(13, 13).hasBeenUpdated);
}

TEST_F(Reactions, FreshnessCountsDownOnceAProcessedStepAndOnlyForSpreadingMaterials) {
    corruption->spread.chance = 0;  // keep it from growing
    Put(kCorruption, 5, 5);
    Put(kSand, 20, 0);  // on the floor: it cannot move
    EXPECT_EQ(Cell(5, 5).freshSpread, 100);
    for (int i = 0; i < 30; ++i) logic->ParticlePhysicsStep();
    EXPECT_EQ(Cell(5, 5).freshSpread, 70);
    // Sand has freshForFrames 1 but spread strength 0: it never counts down.
    EXPECT_EQ(TypeAt(20, 0), kSand);
    EXPECT_EQ(Cell(20, 0).freshSpread, 1);
}

TEST_F(Reactions, MortalParticleWithALifeOfOneIsProcessedOnceAndDiesWhenNextProcessed) {
    reactor->life.liveForever = false;
    reactor->life.minLifeTime = reactor->life.maxLifeTime = 1;
    Put(reactor->type, 12, 12);
    logic->ParticlePhysicsStep();
    EXPECT_EQ(TypeAt(12, 12), reactor->type);
    EXPECT_EQ(Cell(12, 12).lifeTime, 0);
    logic->ParticlePhysicsStep();
    EXPECT_EQ(TypeAt(12, 12), 0);
}

TEST_F(Reactions, LiveForeverNeverDiesWhateverItsLifeTimes) {
    reactor->life.liveForever = true;
    reactor->life.minLifeTime = reactor->life.maxLifeTime = 0;
    Put(reactor->type, 12, 12);
    for (int i = 0; i < 20; ++i) logic->ParticlePhysicsStep();
    EXPECT_EQ(TypeAt(12, 12), reactor->type);
}

TEST_F(Reactions, DeathLeavesTheLinkedMaterialWithItsChance) {
    reactor->life.liveForever = false;
    reactor->life.minLifeTime = reactor->life.maxLifeTime = 0;
    reactor->life.createOnDeath = solid;
    reactor->life.chance = 0.088f;
    const int n = 20000;
    int left = 0;
    for (int i = 0; i < n; ++i) {
        Clear();
        Put(reactor->type, 12, 12);
        logic->ParticlePhysicsStep();
        const uint8_t t = TypeAt(12, 12);
        ASSERT_TRUE(t == 0 || t == kSolid);
        left += t == kSolid ? 1 : 0;
    }
    EXPECT_NEAR(double(left) / n, 0.088, Sigmas6(0.088, n));
    // Without a link the chance plays no part: the cell always empties.
    reactor->life.createOnDeath = nullptr;
    reactor->life.chance = 1;
    Clear();
    Put(reactor->type, 12, 12);
    logic->ParticlePhysicsStep();
    EXPECT_EQ(TypeAt(12, 12), 0);
}

TEST_F(Reactions, FireBurnsOutAfterTwentyFiveToFiftyProcessedSteps) {
    Put(kFire, 12, 12);
    for (Vec2i c : {Vec2i{11, 12}, Vec2i{13, 12}, Vec2i{12, 11}, Vec2i{12, 13}}) Put(kSand, c.x, c.y);
    fire->moveChecks.clear();  // keep it in place
    int steps = 0;
    while (TypeAt(12, 12) == kFire && steps < 100) {
        logic->ParticlePhysicsStep();
        ++steps;
    }
    EXPECT_GE(steps, 26);  // 25 to 50 steps of life, dying on the next processed step
    EXPECT_LE(steps, 51);
    EXPECT_EQ(TypeAt(12, 12), 0);
}

}  // namespace
}  // namespace sandsmash::testing
