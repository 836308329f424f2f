/*
 * Checks what the draw pass leaves in the float colour buffer and in the 8-bit image. The tests
 * build a small world, put particles in it, set cell, chunk or material fields by hand, then call
 * DrawParticles directly or through ParticlePhysicsStep and read pixels back. Most compare single
 * cells with a colour worked out on the spot; the last one compares whole worlds with a second
 * statement of the colour rule kept in the fixture. Changes to a cell show up only after another
 * draw, and only if its chunk is awake, so the order of edit, chunk flags and draw matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {
namespace {

// Colours equal up to float rounding (the blends are a + (b - a) x w).
::testing::AssertionResult Near(const Rgba& a, const Rgba& b) {
    // The limit is absolute and per channel, which suits colours whose channels lie between 0 and
    // 1. A NaN channel fails too, because every comparison with NaN is false.
    const float e = 1e-6f;
    if (std::abs(a.r - b.r) < e && std::abs(a.g - b.g) < e && std::abs(a.b - b.b) < e && std::abs(a.a - b.a) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs ("
                                         << b.r << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

class Drawing : public SandTest {
protected:
    // Cells are stored row by row. The cast comes before the multiplication so the index is
    // computed in size_t, not int. This reads the float buffer, so it tells nothing about the
    // image, which has to be read through the texture.
    Rgba ColorAt(int x, int y) const { return logic->particleColors[size_t(y) * logic->simWidth + x]; }
    // Uses the key the cell holds at the time of the call, so call it after Put and after any edit
    // of gradientColor.
    Rgba Base(const ParticleObject* m, int x, int y) { return m->colors.Evaluate(Cell(x, y).gradientColor); }
    // The colour rule written out: gradient, then the fresh blend or the death blend.
    Rgba Expected(int x, int y) {
        const Particle& p = Cell(x, y);
        if (p.type == 0) return logic->backGroundColor;
        const ParticleObject* m = logic->ParticleObjectFromType(p.type);
        const Rgba base = m->colors.Evaluate(p.gradientColor);
        // Freshness is tested before age, so a mortal particle that is still fresh shows no ageing
        // yet. With 5 of 10 frames left the curve is evaluated at 0.5; without the float casts the
        // integer division would give 0.
        if (p.freshSpread >= 1 && m->spread.strength > 0)
            return Rgba::Lerp(base, m->spread.freshSpreadColor,
                              m->spread.freshColorCurve.Evaluate(float(p.freshSpread) / float(m->spread.freshForFrames)));
        if (m->life.liveForever) return base;
        // Must come before the division below, which would otherwise be 0 / 0.
        if (p.totalLifeTime == 0) return m->life.deathColor;
        return Rgba::Lerp(m->life.deathColor, base,
                          m->life.deathColorCurve.Evaluate(float(p.lifeTime) / float(p.totalLifeTime)));
    }
};

TEST_F(Drawing, EmptyNewWorldIsDrawnInTheBackgroundColourAfterTheFirstStep) {
    ParticleLogic& g = MakeWorld(50, 50);
    const uint64_t version = g.texture->version();
    g.ParticlePhysicsStep();
    for (const Rgba& c : g.particleColors) ASSERT_EQ(c, Rgba::White());
    for (const Rgba8& p : g.texture->pixels()) ASSERT_EQ(p, (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(g.texture->version(), version + 1);  // one upload per step
    g.ParticlePhysicsStep();
    EXPECT_EQ(g.texture->version(), version + 2);
}

TEST_F(Drawing, DebugModePaintsChunkActivity) {
    ParticleLogic& g = MakeWorld(50, 25, 25, 25);
    g.chunkDebug = true;
    g.backGroundColor = Rgba(0.2f, 0.3f, 0.4f, 1);
    Put(kSolid, 3, 3);    // chunk 0, asleep
    Put(kSolid, 30, 3);   // chunk 1, active
    // The flags are written after both Put calls, so whatever those did to the chunks is
    // overwritten. With 25-cell chunks, x = 3 falls in chunk 0 and x = 30 in chunk 1.
    g.chunks(0, 0) = Chunk{false, false};
    g.chunks(1, 0) = Chunk{true, false};
    Cell(30, 3).hasBeenUpdated = true;
    g.DrawParticles();
    // In the sleeping chunk an empty cell turns grey and a particle black, while the active chunk
    // keeps its ordinary colours.
    EXPECT_EQ(ColorAt(4, 4), Rgba::Grey());
    EXPECT_EQ(ColorAt(3, 3), Rgba::Black());
    EXPECT_EQ(ColorAt(31, 4), g.backGroundColor);
    EXPECT_EQ(ColorAt(30, 3), Base(solid, 30, 3));
    EXPECT_FALSE(Cell(30, 3).hasBeenUpdated);
}

TEST_F(Drawing, SleepingChunksKeepTheirLastColoursIncludingAFreshTint) {
    ParticleLogic& g = MakeWorld(50, 25, 25, 25);
    Put(kCorruption, 3, 3);
    g.DrawParticles();
    const Rgba tinted = ColorAt(3, 3);
    EXPECT_TRUE(Near(tinted, corruption->spread.freshSpreadColor));  // 100 of 100 steps fresh
    // The tint should now be gone, but the chunk is put to sleep before the draw, so the old pixel
    // has to survive. Waking the chunk afterwards lets the same edit show.
    Cell(3, 3).freshSpread = 0;
    g.chunks(0, 0) = Chunk{false, false};
    g.DrawParticles();
    EXPECT_EQ(ColorAt(3, 3), tinted);
    g.chunks(0, 0) = Chunk{true, false};
    g.DrawParticles();
    EXPECT_EQ(ColorAt(3, 3), Base(corruption, 3, 3));
}

TEST_F(Drawing, SpreadFireShowsTheFreshColourThenFadesLinearlyThenAges) {
    ParticleLogic& g = MakeWorld(25, 25);
    // Without move rules the fire stays at (12, 12), so one cell can be followed for all ten
    // steps, and a spread chance of 0 keeps it from setting the sand alight.
    fire->moveChecks.clear();
    fire->spread.chance = 0;
    Put(kFire, 12, 12);
    for (Vec2i c : {Vec2i{11, 12}, Vec2i{13, 12}, Vec2i{12, 11}, Vec2i{12, 13}}) Put(kSand, c.x, c.y);
    g.DrawParticles();
    EXPECT_TRUE(Near(ColorAt(12, 12), Rgba{1, 0.05f, 0.05f, 1}));
    const Rgba base = Base(fire, 12, 12);
    for (int step = 1; step <= 10; ++step) {
        g.ParticlePhysicsStep();
        // Freshness drops by one per step: after step 1 it is 9 and the tint has weight 0.9. After
        // step 10 it is 0, and the ageing branch is checked once.
        const int fresh = 10 - step;
        const Particle& p = Cell(12, 12);
        ASSERT_EQ(p.freshSpread, fresh);
        if (fresh >= 1) {
            EXPECT_TRUE(Near(ColorAt(12, 12), Rgba::Lerp(base, fire->spread.freshSpreadColor, fresh / 10.0f))) << step;
        } else {
            // w * (2 - w) is the expected shape of fire's death curve: 0 at the end of life, 1 at
            // full life, and 0.75 at half life, so the base colour fades slowly at first.
            const float w = float(p.lifeTime) / float(p.totalLifeTime);
            EXPECT_TRUE(Near(ColorAt(12, 12), Rgba::Lerp(fire->life.deathColor, base, w * (2 - w)))) << step;
        }
    }
}

TEST_F(Drawing, StrengthZeroMaterialsNeverShowTheFreshColour) {
    ParticleLogic& g = MakeWorld(25, 25);
    // Set before Put, because a particle takes its fresh count when it is created. The count of 50
    // shows that the strength, not a missing count, suppresses the tint.
    sand->spread.freshForFrames = 50;
    Put(kSand, 5, 0);
    EXPECT_EQ(Cell(5, 0).freshSpread, 50);
    g.DrawParticles();
    EXPECT_EQ(ColorAt(5, 0), Base(sand, 5, 0));
}

TEST_F(Drawing, MortalParticleWithNoTotalLifeIsDrawnInItsDeathColour) {
    ParticleObject* m = NewMaterial("Flash");
    m->life.liveForever = false;
    // Equal limits of 0 leave no room for a random lifetime, so the total is certain to be 0 and
    // the life ratio has no value.
    m->life.minLifeTime = m->life.maxLifeTime = 0;
    m->life.deathColor = Rgba(0.1f, 0.9f, 0.3f, 0.5f);
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {m});
    Put(m->type, 4, 4);
    g.DrawParticles();
    EXPECT_EQ(ColorAt(4, 4), m->life.deathColor);
}

TEST_F(Drawing, SmokeIsWhiteWhenNewGreyAtMidLifeAndWhiteAgainAtTheEnd) {
    ParticleLogic& g = MakeWorld(25, 25);
    Put(kSmoke, 4, 4);
    // Replaces the lifetime given at creation, so lives of 100, 50 and 0 are exactly the ratios 1,
    // 0.5 and 0.
    Cell(4, 4).totalLifeTime = 100;
    for (auto [life, expected] : {std::pair{100, Rgba::White()}, std::pair{50, Base(smoke, 4, 4)},
                                  std::pair{0, Rgba::White()}}) {
        Cell(4, 4).lifeTime = life;  // each access flags the cell for redrawing
        g.DrawParticles();
        EXPECT_TRUE(Near(ColorAt(4, 4), expected)) << life;
    }
}

TEST_F(Drawing, ACellEditedFieldByFieldIsRedrawnWithItsNewKey) {
    // Sand fills, empties and fills again with its colour kept per cell; a key
    // written through the grid must not be drawn with the colour kept for the old one.
    ParticleLogic& g = MakeWorld(25, 25);
    g.writeParticleColors = false;  // only the image keeps colours per cell
    Put(kSand, 5, 5);
    g.DrawParticles();
    g.DeleteParticle(5, 5);
    g.DrawParticles();
    // The new key is at least 0.4 away from the old one: 0.3 becomes 0.9, and 0.7 becomes 0.1.
    Cell(5, 5).gradientColor = Cell(5, 5).gradientColor < 0.5f ? 0.9f : 0.1f;
    Put(kSand, 5, 5);
    g.DrawParticles();
    EXPECT_EQ(g.texture->GetPixel32(5, 5), Rgba8::From(Base(sand, 5, 5)));
}

TEST_F(Drawing, TexturedMaterialShowsItsPictureWrappedAndNeverBlends) {
    ParticleObject* brick = NewMaterial("Brick");
    brick->texture = std::make_shared<Image>(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) brick->texture->SetPixel(x, y, Rgba(x / 4.0f, y / 2.0f, 0.5f, 1));
    brick->spread.strength = 1;  // would be fresh if it were not textured
    brick->spread.freshForFrames = 10;
    brick->life.liveForever = false;
    ParticleLogic& g = MakeWorld(25, 25, 25, 25, {brick});
    // 6 mod 4 is 2 and 3 mod 2 is 1.
    Put(brick->type, 6, 3);  // wraps to pixel (2, 1)
    Put(brick->type, 1, 0);
    g.DrawParticles();
    EXPECT_EQ(ColorAt(6, 3), brick->texture->GetPixel(2, 1));
    EXPECT_EQ(ColorAt(1, 0), brick->texture->GetPixel(1, 0));
    // Clamping sends x = 6 to the last column, 3, and y = 3 to the last row, 1. The cell itself is
    // not edited between the draws.
    brick->texture->wrapMode = WrapMode::Clamp;
    g.DrawParticles();
    EXPECT_EQ(ColorAt(6, 3), brick->texture->GetPixel(3, 1));
}

TEST_F(Drawing, AirImageShowsThroughEmptyCells) {
    ParticleLogic& g = MakeWorld(25, 25);
    air->texture = std::make_shared<Image>(25, 25);
    air->texture->SetPixel(7, 8, Rgba(0, 0, 1, 1));
    g.DrawParticles();
    EXPECT_EQ(ColorAt(7, 8), Rgba(0, 0, 1, 1));
    air->texture = nullptr;
    g.DrawParticles();
    EXPECT_EQ(ColorAt(7, 8), Rgba::White());
}

TEST_F(Drawing, BufferAndImageMatchTheColourRuleAfterABusyWorld) {
    // Falling, flowing, burning, growing and dying material for a while: every
    // pixel that is redrawn (or skipped as unchanged) must equal the colour
    // rule. With the float buffer every cell is coloured one by one; with the
    // image alone the kept pixels are used 16 cells at a time, with or without
    // a material (corruption) whose kept pixels give way to a fresh tint, and
    // with water partly see-through (only opaque pixels are kept).
    struct Case {
        const char* name;
        bool floatColors;
        bool corruption;
        bool seeThroughWater;
    };
    for (const Case& c : {Case{"float buffer", true, true, false}, Case{"image, corruption", false, true, false},
                          Case{"image, no corruption", false, false, false},
                          Case{"image, see-through water", false, false, true}}) {
        ParticleLogic& g = MakeWorld(100, 100, 20, 20);
        g.writeParticleColors = c.floatColors;
        if (c.seeThroughWater) water->colors.SetKeys(water->colors.colorKeys(), {{0.6f, 0.0f}, {1.0f, 0.5f}});
        FillRandom(g, 0.5f, {{kSand, 3}, {kWater, 3}, {kSolid, 2}, {kFire, 1}, {kSmoke, 1},
                             {kCorruption, c.corruption ? 0.2f : 0.0f}});
        for (int i = 0; i < 60; ++i) g.ParticlePhysicsStep();
        // Changed in mid-run so that pixels kept from the old background would be caught, since
        // Expected uses the new one.
        g.backGroundColor = Rgba(0.9f, 0.9f, 1, 1);
        for (int i = 0; i < 5; ++i) g.ParticlePhysicsStep();
        // Sleeping chunks keep their last colours, so without this their pixels could rightly
        // differ from Expected.
        WakeAllChunks();
        g.DrawParticles();
        for (int y = 0; y < g.simHeight; ++y)
            for (int x = 0; x < g.simWidth; ++x) {
                if (c.floatColors) {
                    // Exact equality, not Near: the draw pass has to give the same floats as
                    // Expected, to the last bit.
                    ASSERT_EQ(ColorAt(x, y), Expected(x, y)) << c.name << " " << x << "," << y;
                }
                ASSERT_EQ(g.texture->GetPixel32(x, y), Rgba8::From(Expected(x, y))) << c.name << " " << x << "," << y;
                ASSERT_FALSE(Cell(x, y).type != 0 && Cell(x, y).hasBeenUpdated) << c.name << " " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace sandsmash::testing
