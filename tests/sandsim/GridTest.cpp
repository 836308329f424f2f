/*
 * Builds small ParticleLogic worlds and checks the grid under the simulation: size rules, set-up,
 * reading and writing cells, chunk flags, resizing and moves. A test makes a world, calls the grid
 * directly, then reads back cells, chunks, the log or the image. Where a test of chunk marks also
 * paints, the order matters: paint first, then SleepAllChunks, then the call under test, because
 * painting wakes chunks too and would mix its marks with the expected ones. The parameterised
 * suites run one body over a table of cases.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/SpriteRenderer.h"
#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {
namespace {

using Grid = SandTest;

// One grid size and chunk size, both in cells, with whether ParticleLogic should stay enabled for
// them.
struct SizeCase {
    int width, height, chunkWidth, chunkHeight;
    bool enabled;
};

class GridSize : public SandTest, public ::testing::WithParamInterface<SizeCase> {};

// One side that doesn't divide is enough to disable the grid, and a single message reports both
// sides whichever of them failed.
TEST_P(GridSize, GridMustBeAMultipleOfTheChunkSize) {
    const SizeCase c = GetParam();
    ParticleLogic& g = MakeWorld(c.width, c.height, c.chunkWidth, c.chunkHeight);
    EXPECT_EQ(g.enabled(), c.enabled);
    auto errors = log->Texts(LogLevel::Error);
    if (c.enabled) {
        EXPECT_TRUE(errors.empty());
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], FormatString("The simulation width (= %d) or height (= %d) of ParticleLogic "
                                          "isn't divisible by the chunk width (= %d) or height (= %d). "
                                          "The script will be disabled.",
                                          c.width, c.height, c.chunkWidth, c.chunkHeight));
    }
    // Set-up still ran to the end.
    EXPECT_EQ(g.particles.size(), size_t(c.width) * c.height);
    EXPECT_EQ(g.particleColors.size(), size_t(c.width) * c.height);
    // Integer division counts whole chunks: 210 / 25 gives 8 with 10 columns left over, and 10 /
    // 25 gives 0, a grid without a single chunk.
    EXPECT_EQ(g.simChunkWidth, c.width / c.chunkWidth);
    EXPECT_EQ(g.simChunkHeight, c.height / c.chunkHeight);
}

// 210 and 310 leave 10 over when divided by 25, and 10 is smaller than one chunk, so those three
// cases are disabled. 30x20 with 3x4 chunks divides into 10 x 5 and shows that chunks need not be
// square.
INSTANTIATE_TEST_SUITE_P(Sizes, GridSize,
                         ::testing::Values(SizeCase{210, 300, 25, 25, false}, SizeCase{200, 300, 25, 25, true},
                                           SizeCase{200, 310, 25, 25, false}, SizeCase{10, 10, 25, 25, false},
                                           SizeCase{30, 20, 3, 4, true}),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs them to be unique, hence the form 200x300_chunks25x25.
                             const SizeCase& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_chunks" +
                                    std::to_string(c.chunkWidth) + "x" + std::to_string(c.chunkHeight);
                         });

TEST_F(Grid, DisabledGridGetsNoStepsButCanStillBePaintedEverywhere) {
    ParticleLogic& g = MakeWorld(210, 300);
    // The last 10 columns lie in a partial chunk; painting there must not go out of bounds.
    g.CreateParticle(kSand, 209, 299);
    g.CreateParticle(kSand, 205, 0);
    EXPECT_EQ(TypeAt(209, 299), kSand);
    // Frames pass but none of them reaches a physics step, so the grain painted in the top row
    // still hangs there afterwards.
    Frames(10);
    EXPECT_EQ(g.stepCount(), 0);
    EXPECT_EQ(TypeAt(209, 299), kSand);
}

TEST_F(Grid, ChunkSizeBelowOneDisablesWithOneError) {
    // A chunk width of 0 can't be used as a divisor, so the size must be rejected before any cell
    // is mapped to a chunk. Painting must still work afterwards.
    ParticleLogic& g = MakeWorld(20, 20, 0, 5);
    EXPECT_FALSE(g.enabled());
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
    g.CreateParticle(kSand, 3, 3);
    EXPECT_EQ(TypeAt(3, 3), kSand);
}

TEST_F(Grid, SetUpGivesEveryCellItsOwnColourKeyAndFlagsEveryChunkForTheFirstStep) {
    ParticleLogic& g = MakeWorld(50, 50, 25, 25);
    // The bounds start at the wrong ends of the range, so the first key read replaces them.
    float lo = 1, hi = 0;
    for (const Particle& p : g.particles) {
        EXPECT_EQ(p.type, 0);
        EXPECT_EQ(p.fluidHVel, 0);
        EXPECT_GE(p.gradientColor, 0.0f);
        EXPECT_LE(p.gradientColor, 1.0f);
        lo = std::min(lo, p.gradientColor);
        hi = std::max(hi, p.gradientColor);
    }
    // With 2500 evenly spread random keys, the chance that none falls below 0.01 is 0.99^2500,
    // about 1e-11, so this doesn't fail by bad luck. A key shared by all cells would fail one of
    // the two checks.
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
    ASSERT_EQ(g.chunks.size(), 4u);
    // One flag is enough to count as awake, see WasChunkUpdated. Setting updatedLastFrame makes
    // the first step visit every chunk although nothing has moved yet.
    for (const Chunk& c : g.chunks) {
        EXPECT_FALSE(c.updated);
        EXPECT_TRUE(c.updatedLastFrame);
    }
    EXPECT_EQ(g.particleObjects, registry->particleObjects);
}

TEST_F(Grid, SetUpMakesAPointFilteredImageAndACentredSpriteScaledToTheObject) {
    SandWorldDef def;
    def.simWidth = 200;
    def.simHeight = 100;
    def.pixelsPerUnit = 50;
    def.materials = {sand};
    def.air = air;
    // Set-up is held back so that the object's scale can be changed first: Setup reads localScale
    // as the wanted size and then overwrites it.
    def.setUp = false;
    SandWorld w = CreateSandWorld(def);
    w.logic->transform().localScale = {4, 3, 7};
    w.logic->Setup();
    ParticleLogic& g = *w.logic;
    ASSERT_TRUE(g.texture);
    EXPECT_EQ(g.texture->width(), 200);
    EXPECT_EQ(g.texture->height(), 100);
    EXPECT_EQ(g.texture->filterMode, FilterMode::Point);
    SpriteRenderer* renderer = g.GetComponent<SpriteRenderer>();
    ASSERT_TRUE(renderer && renderer->sprite);
    // The sprite must show the grid's own image, not a copy, or later drawing into the texture
    // wouldn't appear.
    EXPECT_EQ(renderer->sprite->image, g.texture);
    EXPECT_FLOAT_EQ(renderer->sprite->rect.width, 200);
    EXPECT_FLOAT_EQ(renderer->sprite->rect.height, 100);
    EXPECT_FLOAT_EQ(renderer->sprite->pivot.x, 0.5f);
    EXPECT_FLOAT_EQ(renderer->sprite->pivot.y, 0.5f);
    EXPECT_FLOAT_EQ(renderer->sprite->pixelsPerUnit, 50);
    // sx / ((1 / ppu) * width): the grid covers 4 x 3 world units.
    Vec3 s = g.transform().localScale;
    // Unscaled, the sprite is 200 / 50 = 4 units wide and 100 / 50 = 2 high. The scale becomes 4 /
    // 4 = 1 and 3 / 2 = 1.5, and the z scale of 7 is replaced by 0.
    EXPECT_FLOAT_EQ(s.x, 4 / (200 / 50.0f));
    EXPECT_FLOAT_EQ(s.y, 3 / (100 / 50.0f));
    EXPECT_FLOAT_EQ(s.z, 0);
    // Sprite size times scale gives back the size asked for: 4 * 1 and 2 * 1.5.
    EXPECT_NEAR(renderer->boundsSize().x, 4, 1e-4);
    EXPECT_NEAR(renderer->boundsSize().y, 3, 1e-4);
}

TEST_F(Grid, UnreadableMaterialImageGivesTheReadWriteWarning) {
    ParticleObject* brick = NewMaterial("Brick");
    brick->texture = std::make_shared<Image>(4, 4);
    brick->texture->name = "BrickWall";
    // The flag has to be cleared before MakeWorld, since the warning is expected from making the
    // world.
    brick->texture->readable = false;
    MakeWorld(25, 25, 25, 25, {brick});
    EXPECT_TRUE(log->Contains("Make sure to set the Read/Write Enabled property of BrickWall texture!"));
}

TEST_F(Grid, OutsideCellsReadAsWallsOfAnyTypeAndAsTheAirMaterial) {
    ParticleLogic& g = MakeWorld(25, 25);
    // One cell just past each of the four sides.
    for (Vec2i c : {Vec2i{-1, 0}, Vec2i{0, -1}, Vec2i{25, 3}, Vec2i{3, 25}}) {
        EXPECT_TRUE(g.CheckForAnyParticle(c.x, c.y));
        // An outside cell matches type 0 as well as water, so a match on type alone doesn't prove
        // that the cell is inside the grid.
        EXPECT_TRUE(g.CheckForParticle(0, c.x, c.y));
        EXPECT_TRUE(g.CheckForParticle(kWater, c.x, c.y));
        EXPECT_EQ(g.ParticleObjectFromIndex(c.x, c.y), air);
    }
    // An empty cell inside the grid differs from an outside one only in this check: it also
    // matches type 0 and also reads as air.
    EXPECT_FALSE(g.CheckForAnyParticle(3, 3));
    EXPECT_TRUE(g.CheckForParticle(0, 3, 3));
    EXPECT_EQ(g.ParticleObjectFromIndex(3, 3), air);
    EXPECT_EQ(g.ParticleObjectFromType(0), air);
    EXPECT_EQ(g.ParticleObjectFromType(kFire), fire);
    g.CreateParticle(kAcid, 3, 3);
    EXPECT_TRUE(g.CheckForParticle(kAcid, 3, 3));
    EXPECT_EQ(g.ParticleObjectFromIndex(3, 3), acid);
    // Outside the grid, writes do nothing.
    g.CreateParticle(kAcid, -1, 3);
    // No expectation follows these calls; the test passes if they return without reaching past the
    // arrays.
    g.DeleteParticle(25, 0);
    g.SetParticleUpdateStatus(0, 25, true);
}

TEST_F(Grid, CreateOverwritesAndResetsTheCountersFromTheNewMaterial) {
    ParticleLogic& g = MakeWorld(25, 25);
    Put(kSmoke, 4, 4);
    // Cell returns a view of the stored cell rather than a copy: the checks after CreateParticle
    // read the new particle through this same p, and assigning to its fields changes the grid.
    auto p = Cell(4, 4);
    EXPECT_EQ(p.framesWaited, 1);
    EXPECT_GE(p.totalLifeTime, 100);
    EXPECT_LE(p.totalLifeTime, 200);
    EXPECT_EQ(p.lifeTime, p.totalLifeTime);
    // These values differ from what a fresh particle gets, so the checks below can tell a field
    // that was reset from one that was left alone.
    p.lifeTime = 7;
    p.fluidHVel = -1;
    p.hasBeenUpdated = true;
    // Copied into a plain float, because p would show a changed key as well.
    const float key = p.gradientColor;

    g.CreateParticle(kCorruption, 4, 4);
    EXPECT_EQ(p.type, kCorruption);
    EXPECT_EQ(p.framesWaited, 0);
    EXPECT_EQ(p.freshSpread, 100);
    EXPECT_GE(p.totalLifeTime, 100);
    EXPECT_LE(p.totalLifeTime, 200);
    EXPECT_EQ(p.lifeTime, p.totalLifeTime);
    // The cell's own fields stay.
    EXPECT_EQ(p.fluidHVel, -1);
    EXPECT_TRUE(p.hasBeenUpdated);
    EXPECT_EQ(p.gradientColor, key);
}

TEST_F(Grid, CreateWithoutWaitKeepsTheCellsWaitCounter) {
    ParticleLogic& g = MakeWorld(25, 25);
    // The last argument decides whether the wait counter is written: false leaves the 9 in place,
    // true replaces it with the gas material's starting value of 1.
    Cell(2, 2).framesWaited = 9;
    g.CreateParticle(kGas, 2, 2, false);
    EXPECT_EQ(Cell(2, 2).framesWaited, 9);
    g.CreateParticle(kGas, 2, 2, true);
    EXPECT_EQ(Cell(2, 2).framesWaited, 1);
}

TEST_F(Grid, LifeIsDrawnFromMinToMaxBothIncluded) {
    ParticleObject* m = NewMaterial("Short");
    m->life.minLifeTime = 3;
    m->life.maxLifeTime = 5;
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {m});
    int seen[8] = {};
    for (int i = 0; i < 3000; ++i) {
        // Each call overwrites the same cell, so one cell is enough for all 3000 draws.
        g.CreateParticle(m->type, 0, 0);
        const int life = Cell(0, 0).totalLifeTime;
        // These must be ASSERTs: they end the test before a value outside the range is used as an
        // index into seen.
        ASSERT_GE(life, 3);
        ASSERT_LE(life, 5);
        ++seen[life];
    }
    // Each of the three values has probability 1/3: 1000 +- 6 sigma (sigma ~ 26).
    for (int life = 3; life <= 5; ++life) EXPECT_NEAR(seen[life], 1000, 160) << life;
}

// A cell has two kinds of field. Type, wait, freshness and life belong to the particle and go to
// zero; colour key, update mark and sideways velocity belong to the place and outlive it.
TEST_F(Grid, DeleteClearsTheParticleButKeepsTheCellsKeyMarkAndVelocity) {
    ParticleLogic& g = MakeWorld(25, 25);
    Put(kWater, 6, 6);
    auto p = Cell(6, 6);
    p.hasBeenUpdated = true;
    p.fluidHVel = 1;
    const float key = p.gradientColor;
    g.DeleteParticle(6, 6);
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.framesWaited, 0);
    EXPECT_EQ(p.freshSpread, 0);
    EXPECT_EQ(p.lifeTime, 0);
    EXPECT_EQ(p.totalLifeTime, 0);
    EXPECT_TRUE(p.hasBeenUpdated);
    EXPECT_EQ(p.fluidHVel, 1);
    g.CreateParticle(kSand, 6, 6);
    EXPECT_EQ(p.gradientColor, key);
}

TEST_F(Grid, ChunkOfACellAndWhetherItWasUpdatedReadBothFlags) {
    // Chunks of 25 x 10 give 2 x 5 of them, so a mix-up of the two axes shows: (49, 49) is in
    // chunk 49 / 25 = 1, 49 / 10 = 4.
    ParticleLogic& g = MakeWorld(50, 50, 25, 10);
    EXPECT_EQ(g.ChunkAtPosition(24, 9), Vec2i(0, 0));
    EXPECT_EQ(g.ChunkAtPosition(25, 10), Vec2i(1, 1));
    EXPECT_EQ(g.ChunkAtPosition(49, 49), Vec2i(1, 4));
    SleepAllChunks();
    EXPECT_FALSE(g.WasChunkUpdated(30, 12));
    g.chunks(1, 1).updatedLastFrame = true;
    EXPECT_TRUE(g.WasChunkUpdated(30, 12));
    // The first value is updated, the second updatedLastFrame.
    g.chunks(1, 1) = Chunk{true, false};
    EXPECT_TRUE(g.WasChunkUpdated(30, 12));
    // Moves updated into updatedLastFrame and clears updated. A mark therefore keeps a chunk awake
    // through one such step, and a second step without a new mark puts it to sleep.
    g.ChunkUpdateStep();
    EXPECT_EQ(g.chunks(1, 1).updatedLastFrame, true);
    EXPECT_EQ(g.chunks(1, 1).updated, false);
    g.ChunkUpdateStep();
    EXPECT_FALSE(g.WasChunkUpdated(30, 12));
}

struct MarkCase {
    const char* name;
    Vec2i cell;
    bool check;  // UpdateSurroundingChunks rather than ...NoCheck
    // Chunk coordinates, in any order; the test sorts them.
    std::vector<Vec2i> marked;
};

class ChunkMarking : public SandTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ChunkMarking, MarksTheExpectedChunks) {
    const MarkCase& c = GetParam();
    ParticleLogic& g = MakeWorld(75, 75, 25, 25);  // 3 x 3 chunks
    // A new world has every chunk awake, which would hide what the call marks.
    SleepAllChunks();
    if (c.check)
        g.UpdateSurroundingChunks(c.cell.x, c.cell.y);
    else
        g.UpdateSurroundingChunksNoCheck(c.cell.x, c.cell.y);
    auto marked = MarkedChunks();
    auto expected = c.marked;
    // Row by row, then by column, the order in which MarkedChunks has to list its chunks for the
    // comparison to hold.
    auto order = [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(marked, expected);
}

// NoCheck marks the cell's chunk and its four side neighbours as far as they exist. The checking
// form adds a neighbour only when the cell lies on that edge of its chunk: chunk 1 spans 25 to 49,
// so (49, 49) adds right and above, and (25, 30) adds left. At (0, 0) the neighbours would be
// outside and fall back onto chunk (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkMarking,
    ::testing::Values(
        MarkCase{"NoCheckBottomLeftCornerMarksItsChunkTheRightAndTheAbove", {3, 4}, false, {{0, 0}, {1, 0}, {0, 1}}},
        MarkCase{"NoCheckCentreMarksFive", {30, 30}, false, {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}},
        MarkCase{"NoCheckTopRightCorner", {74, 74}, false, {{2, 2}, {1, 2}, {2, 1}}},
        MarkCase{"CheckInsideAChunkMarksOnlyItsOwn", {30, 30}, true, {{1, 1}}},
        MarkCase{"CheckFirstColumnAlsoMarksTheLeft", {25, 30}, true, {{1, 1}, {0, 1}}},
        MarkCase{"CheckLastColumnAndLastRowMarkRightAndAbove", {49, 49}, true, {{1, 1}, {2, 1}, {1, 2}}},
        MarkCase{"CheckFirstRowMarksBelow", {30, 25}, true, {{1, 1}, {1, 0}}},
        MarkCase{"CheckAtTheGridEdgeClampsIntoTheGrid", {0, 0}, true, {{0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grid, SurroundingsTestMarksNothingForACellWalledInOnFourSides) {
    ParticleLogic& g = MakeWorld(75, 75, 25, 25);
    // Fills the cells above, below, right and left of (25, 30). Without them the same call would
    // mark two chunks, as in CheckFirstColumnAlsoMarksTheLeft.
    for (Vec2i n : {Vec2i{25, 31}, Vec2i{25, 29}, Vec2i{26, 30}, Vec2i{24, 30}}) Put(kSolid, n.x, n.y);
    SleepAllChunks();
    g.UpdateSurroundingChunks(25, 30);
    EXPECT_TRUE(MarkedChunks().empty());
    // The border counts as a wall too.
    Put(kSolid, 1, 0);
    Put(kSolid, 0, 1);
    // Put wakes chunks as well, so they have to be put to sleep again before the second call.
    SleepAllChunks();
    g.UpdateSurroundingChunks(0, 0);
    EXPECT_TRUE(MarkedChunks().empty());
}

TEST_F(Grid, ParticlePaintedBetweenStepsIsSimulatedInsideASleepingChunk) {
    ParticleLogic& g = MakeWorld(50, 50, 25, 25);
    // A single downward check with chance 1 makes the fall certain, with no other move to choose
    // from.
    registry->particleObjects[kSand - 1]->moveChecks = {{MoveDirection::Down, 1}};
    g.ParticlePhysicsStep();
    g.ParticlePhysicsStep();  // nothing happened: every chunk is asleep now
    for (const Chunk& c : g.chunks) EXPECT_FALSE(c.updated || c.updatedLastFrame);
    // With false the material's wait isn't loaded into the cell, so the grain can fall in the very
    // next step.
    g.CreateParticle(kSand, 30, 30, false);
    g.ParticlePhysicsStep();
    EXPECT_EQ(TypeAt(30, 29), kSand);
    EXPECT_EQ(TypeAt(30, 30), 0);
}

// A grid of another shape keeps every cell's whole state: rows stay on the
// floor, columns are centred (rounding down); new cells are empty with keys of
// their own, every chunk is awake and the image shows the kept cells at once.
TEST_F(Grid, ResizeKeepingCellsKeepsEachCellsStateOnTheFloorAndCentred) {
    struct Case {
        Vec2i size;
        int shift;  // where old column 0 lands
    };
    // The shift is half the difference in width, rounded down: 75 gives 12.5 and so 12, 25 gives
    // -12.5 and so -13. Plain integer division would round towards zero and give -12.
    const Case cases[] = {{{50, 25}, 0}, {{50, 100}, 0}, {{75, 50}, 12}, {{25, 50}, -13}, {{100, 75}, 25}};
    for (const Case& c : cases) {
        ParticleLogic& g = MakeWorld(50, 50, 25, 25);
        g.writeParticleColors = true;
        // Rows 0 and 24 are the lowest and highest rows kept at height 25. At width 25 the old
        // columns 13 to 37 remain, so the painted strip is cut on both sides.
        for (int x = 10; x < 40; ++x) {
            Put(kSand, x, 0);
            Put(kWater, x, 20);
            Put(kSolid, x, 24);
        }
        Put(kFire, 20, 30);  // mortal: its life counters must stay
        Cell(21, 30).framesWaited = 3;
        Cell(22, 30).fluidHVel = -1;
        Cell(23, 30).hasBeenUpdated = true;
        // A copy of the values, taken before the resize replaces the cells.
        std::vector<Particle> old;
        for (const Particle& p : std::as_const(g.particles)) old.push_back(p);
        ASSERT_TRUE(g.ResizeKeepingCells(c.size.x, c.size.y));
        ASSERT_EQ(g.simWidth, c.size.x);
        ASSERT_EQ(g.particles.size(), size_t(c.size.x) * c.size.y);
        // Differences are counted rather than checked cell by cell, so a fault gives one message
        // per size instead of thousands.
        int differ = 0, keptCells = 0, strayNew = 0;
        for (int y = 0; y < c.size.y; ++y)
            for (int x = 0; x < c.size.x; ++x) {
                const Particle now = std::as_const(g.particles)(x, y);
                // Maps a new column back to its old one. Rows need no mapping because they stay on
                // the floor.
                const int ox = x - c.shift;
                if (ox < 0 || ox >= 50 || y >= 50) {
                    strayNew += now.type != 0 || now.gradientColor < 0 || now.gradientColor > 1;
                    continue;
                }
                // Row by row with the old width of 50, whatever the new width is.
                const Particle& was = old[size_t(y) * 50 + ox];
                ++keptCells;
                differ += !(was.type == now.type && was.gradientColor == now.gradientColor &&
                            was.hasBeenUpdated == now.hasBeenUpdated && was.fluidHVel == now.fluidHVel &&
                            was.framesWaited == now.framesWaited && was.freshSpread == now.freshSpread &&
                            was.lifeTime == now.lifeTime && was.totalLifeTime == now.totalLifeTime);
            }
        const std::string name = std::to_string(c.size.x) + "x" + std::to_string(c.size.y);
        // Proves that the comparison covered the whole overlap: 25 * 50 = 1250 cells for 25x50,
        // 2500 for 100x75.
        EXPECT_EQ(keptCells, std::min(50, c.size.x) * std::min(50, c.size.y)) << name;
        EXPECT_EQ(differ, 0) << name;
        EXPECT_EQ(strayNew, 0) << name;
        for (const Chunk& k : g.chunks) EXPECT_TRUE(k.updated && k.updatedLastFrame) << name;
        // Drawn: a kept sand cell in its material's colour range, an empty one in the background.
        const Vec2i sandAt{std::max(0, 10 + c.shift), 0};
        EXPECT_NE(g.texture->GetPixel(sandAt.x, 0), g.backGroundColor) << name;
        // Row 10 lies between the painted rows 0 and 20 and exists at every tested height.
        EXPECT_EQ(g.texture->GetPixel(sandAt.x, 10), g.backGroundColor) << name;
        EXPECT_EQ(g.particleColors.size(), g.particles.size()) << name;
    }
}

TEST_F(Grid, OccupiedTopAndColumnsBoundThePaintedCells) {
    ParticleLogic& g = MakeWorld(50, 50, 25, 25);
    EXPECT_EQ(g.OccupiedTop(), 0);
    // An empty grid has no columns to report, so the left bound comes out greater than the right.
    EXPECT_GT(g.OccupiedColumns().x, g.OccupiedColumns().y);
    Put(kSolid, 7, 3);
    Put(kSolid, 41, 36);
    // The top is one past the highest occupied row, 36 + 1, while the column bounds include both
    // ends.
    EXPECT_EQ(g.OccupiedTop(), 37);
    EXPECT_EQ(g.OccupiedColumns(), Vec2i(7, 41));
}

// One move from a cell, with the chunks it should mark. Sideways moves pass on only dir.x.
struct MoveMarkCase {
    const char* name;
    Vec2i from, dir;
    bool sideways;  // MoveLiquidParticle by dir.x rather than MoveParticle
    std::vector<Vec2i> marked;
};

class MoveMarking : public SandTest, public ::testing::WithParamInterface<MoveMarkCase> {};

// A move marks the chunks around the cell it fills and around the cell it
// leaves, also when the two lie in different chunks.
TEST_P(MoveMarking, MarksTheChunksAroundBothCells) {
    const MoveMarkCase& c = GetParam();
    ParticleLogic& g = MakeWorld(75, 75, 25, 25);  // 3 x 3 chunks
    Put(kSand, c.from.x, c.from.y);
    SleepAllChunks();
    if (c.sideways)
        g.MoveLiquidParticle(c.from, kSand, c.dir.x);
    else
        g.MoveParticle(c.from, kSand, c.dir);
    EXPECT_EQ(TypeAt(c.from.x + c.dir.x, c.from.y + c.dir.y), kSand);
    auto expected = c.marked;
    auto order = [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(MarkedChunks(), expected);
}

// Each list joins the chunk and side neighbours of both cells. Moving from (30, 25) to (30, 24)
// adds those of chunk (1, 0), of which (0, 0) and (2, 0) are new, making seven. The diagonal move
// ends in chunk (0, 0), whose neighbours are already marked, so it adds only that chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveMarking,
    ::testing::Values(
        MoveMarkCase{"WithinAChunk", {30, 30}, {0, -1}, false, {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}},
        MoveMarkCase{"DownIntoTheChunkBelow", {30, 25}, {0, -1}, false,
                     {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 0}, {2, 0}}},
        MoveMarkCase{"SidewaysIntoTheChunkToTheLeft", {25, 30}, {-1, 0}, true,
                     {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 0}, {0, 2}}},
        MoveMarkCase{"DiagonalIntoTheCornerChunk", {25, 25}, {-1, -1}, false,
                     {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sandsmash::testing
