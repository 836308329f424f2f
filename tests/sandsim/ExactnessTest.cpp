// The step's results, bit for bit: worlds that exercise every rule run for a
// few hundred steps, and every 10 steps a hash of every cell field, the chunk
// flags, the image, the float colour buffer (where kept) and the next random
// number is compared with one recorded from the plain implementation. Any
// speed work on the step must keep these hashes; a change of behaviour shows
// here as the first step whose hash differs.
//
// The materials are defined here, not taken from the presets, so tuning the
// shipped materials does not move the reference. The worlds are plain
// ParticleWorlds with their own random streams (no engine): the game's
// component is the same world drawing from the engine's source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/render/Image.h"
#include "sandsim/SandWorld.h"

namespace sandsmash::testing {
namespace {

using D = MoveDirection;

class Hasher {
public:
    template <class T>
    void Add(const T& v) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes) h_ = (h_ ^ b) * 0x100000001b3ull;
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// Field by field (never the record's memory), so the hash does not depend on layout.
uint64_t WorldHash(ParticleWorld& logic, bool floatColors) {
    Hasher h;
    for (int y = 0; y < logic.simHeight; ++y)
        for (int x = 0; x < logic.simWidth; ++x) {
            const auto& p = logic.particles(x, y);
            h.Add(uint8_t{p.type});
            h.Add(uint8_t{p.hasBeenUpdated ? uint8_t{1} : uint8_t{0}});
            h.Add(int8_t{p.fluidHVel});
            h.Add(float{p.gradientColor});
            h.Add(int32_t{p.framesWaited});
            h.Add(int32_t{p.freshSpread});
            h.Add(int32_t{p.lifeTime});
            h.Add(int32_t{p.totalLifeTime});
        }
    for (const Chunk& c : logic.chunks) {
        h.Add(uint8_t{c.updated ? uint8_t{1} : uint8_t{0}});
        h.Add(uint8_t{c.updatedLastFrame ? uint8_t{1} : uint8_t{0}});
    }
    for (const Rgba8& px : logic.texture->pixels()) {
        h.Add(px.r);
        h.Add(px.g);
        h.Add(px.b);
        h.Add(px.a);
    }
    if (floatColors)
        for (const Rgba& c : logic.particleColors) {
            h.Add(c.r);
            h.Add(c.g);
            h.Add(c.b);
            h.Add(c.a);
        }
    RandomSource next = logic.Rng();
    h.Add(next.NextU32());
    return h.value();
}

class Exactness : public ::testing::Test {
protected:
    ParticleObject* New(const std::string& name, std::vector<ColorKey> keys,
                        GradientMode mode = GradientMode::Blend) {
        owned_.push_back(std::make_unique<ParticleObject>());
        ParticleObject* m = owned_.back().get();
        m->name = name;
        m->colors = ColorGradient(std::move(keys), {}, mode);
        return m;
    }

    ParticleWorld& World(int width, int height, int chunkWidth, int chunkHeight,
                         std::vector<ParticleObject*> materials, uint32_t seed, bool floatColors) {
        ParticleObject* air = New("Air", {{Rgba(0, 0, 0), 0}});
        air->type = 0;
        air->dispersionSpeedMin = air->dispersionSpeedMax = 0;
        air->life.minLifeTime = air->life.maxLifeTime = 0;
        air->spread.spreadChecks = 0;
        SandWorldDef def;
        def.simWidth = width;
        def.simHeight = height;
        def.chunkWidth = chunkWidth;
        def.chunkHeight = chunkHeight;
        for (size_t i = 0; i < materials.size(); ++i) materials[i]->type = static_cast<uint8_t>(i + 1);
        def.materials = std::move(materials);
        def.air = air;
        def.writeParticleColors = floatColors;
        def.backGroundColor = Rgba(0.1f, 0.12f, 0.2f, 1);
        world_ = MakeParticleWorld(def, seed);
        return *world_;
    }

    // Runs `steps` steps, calling `between(step)` before each, and compares the
    // hash after every tenth step with `reference` (printing all hashes when one differs).
    template <class Between>
    void Check(ParticleWorld& logic, int steps, bool floatColors, const std::vector<uint64_t>& reference,
               Between between) {
        std::vector<uint64_t> got;
        for (int step = 1; step <= steps; ++step) {
            between(step);
            logic.ParticlePhysicsStep();
            if (step % 10 == 0) got.push_back(WorldHash(logic, floatColors));
        }
        size_t first = got.size();
        for (size_t i = 0; i < got.size(); ++i)
            if (i >= reference.size() || got[i] != reference[i]) {
                first = i;
                break;
            }
        if (first != got.size() || reference.size() != got.size()) {
            std::string all;
            for (uint64_t v : got) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "0x%016llxull,", static_cast<unsigned long long>(v));
                all += buf;
                all += got.size() > 4 ? "\n" : " ";
            }
            ADD_FAILURE() << "first differing hash after step " << (first + 1) * 10 << "; hashes:\n" << all;
        }
    }

    std::vector<std::unique_ptr<ParticleObject>> owned_;
    std::unique_ptr<ParticleWorld> world_;
};

// Sand and water (sand passing through water) falling into each other on a wide
// grid of square chunks, with a wall across the middle: moves, dispersion,
// pass-through, sleeping piles and the unaligned jump over sleeping chunks.
TEST_F(Exactness, SandAndWaterMatchTheReference) {
    ParticleObject* sand = New("Sand", {{Rgba(1, 0.87f, 0.137f), 0.333f}, {Rgba(1, 0.803f, 0.16f), 0.666f}});
    sand->moveChecks = {{D::Down, 0.94f}, {D::RandomDownDiagonal, 0.84f}, {D::DownRight, 0.6f},
                        {D::DownLeft, 0.86f}};
    sand->passThorugh = {0.1f, 0.9f, 0.25f};
    ParticleObject* water = New("Water", {{Rgba(0.105f, 0.592f, 1), 0}, {Rgba(0.098f, 0.541f, 1), 1}});
    water->dispersionSpeedMax = 16;
    water->passThorugh.resistance = 0.3f;
    water->moveChecks = {{D::Down, 0.963f},      {D::RandomDownDiagonal, 1},
                         {D::DownRight, 0.7f},   {D::DownLeft, 0.8f, true},
                         {D::TowardsHorisontalVelocity, 0.739f, true},
                         {D::RandomHorisontal, 1}, {D::Right, 1}, {D::Left, 0.165f}};
    ParticleObject* wall = New("Wall", {{Rgba(0.7f, 0, 0), 0}, {Rgba(0.6f, 0, 0), 1}}, GradientMode::Fixed);
    ParticleWorld& g = World(150, 100, 25, 25, {sand, water, wall}, 7001, false);
    FillRandom(g, 0.6f, {{1, 1}, {2, 1}});
    for (int x = 10; x < 140; ++x) g.CreateParticle(3, x, 40);
    const std::vector<uint64_t> reference = {
        0xc3ca98ed61069353ull, 0x972d8b3eefb2a2e4ull, 0xe29f56ff5942aa29ull,
        0x1299ab93b983a511ull, 0x56a9f064a02e73fbull, 0x0a2595ad4798479cull,
        0x990cfb4d0c6fe140ull, 0x5113eb877b6ba75dull, 0xcbde433fd437b7a1ull,
        0xf0d94a87002867bfull, 0xd5cd8c1a93cceb32ull, 0x3dde6a8c9cc3896aull,
        0x116776fed500c33eull, 0x5e1f7ccd571dc6b7ull, 0x1b228fa68a8dc103ull,
        0xb1cdb76545c7a395ull, 0xf7a7400a3981ba45ull, 0x5570526dc3399787ull,
        0x08cd62aa00854b4full, 0x671520a0c2ed3e5cull, 0x95f7eda81a183370ull,
        0x0525c8dd16dbd89dull, 0xd28d3b61c84ff25aull, 0xb5eeeb6b9dc10294ull,
        0x443a8c70302b6965ull, 0x7cc820a53741e400ull, 0x07d3ed868ea99bceull,
        0x31f6cf1d0b40f812ull, 0x3b26111832bac7a7ull, 0x520dad182aa5ad8dull,
    };
    Check(g, 300, false, reference, [&](int step) {
        // The brush between steps: a line of water over a sleeping pile, without waiting.
        if (step == 200)
            for (int x = 30; x < 60; ++x) g.CreateParticle(2, x, 90, false);
    });
}

// Every other rule: rising gas, mortal smoke, fire spreading with freshness and
// dying into smoke, corruption growing into air, acid corroding and reacting on
// contact, snow, a waiting material, random-neighbour movers, a textured
// material and a wall, on chunks that are not square, with painting, deleting
// and the chunk debug view part of the way; the float colour buffer is checked too.
TEST_F(Exactness, ReactiveWorldMatchesTheReference) {
    ParticleObject* wall = New("Wall", {{Rgba(0.7f, 0, 0), 0}, {Rgba(0.6f, 0, 0), 0.5f}});
    wall->corrosion.resistance = 0.2f;
    wall->spread.resistance = 0.3f;
    ParticleObject* water = New("Water", {{Rgba(0.1f, 0.6f, 1), 0}, {Rgba(0.1f, 0.5f, 1), 1}});
    water->dispersionSpeedMax = 12;
    water->corrosion.resistance = 1;
    water->spread.resistance = 0.6f;
    water->moveChecks = {{D::Down, 0.96f}, {D::RandomDownDiagonal, 1}, {D::TowardsHorisontalVelocity, 0.7f, true},
                         {D::RandomHorisontal, 1}};
    ParticleObject* smoke = New("Smoke", {{Rgba(0.5f, 0.5f, 0.5f), 0.33f}, {Rgba(0.56f, 0.56f, 0.56f), 0.66f}});
    smoke->waitFrames = 1;
    smoke->life.liveForever = false;
    smoke->life.minLifeTime = 40;
    smoke->life.maxLifeTime = 90;
    smoke->life.deathColor = Rgba(1, 1, 1, 1);
    smoke->life.deathColorCurve = ValueCurve({{0, 0, 0, 2}, {0.5f, 1, 0, 0}, {1, 0, 2, 0}});
    smoke->moveChecks = {{D::Up, 0.08f, true},      {D::RandomUpDiagonal, 0.133f, true},
                         {D::UpRight, 0.34f, true}, {D::UpLeft, 0.375f},
                         {D::TowardsHorisontalVelocity, 1, true}, {D::RandomHorisontal, 1},
                         {D::Right, 1}, {D::Left, 0.222f}};
    ParticleObject* gas = New("Gas", {{Rgba(0.42f, 0.63f, 0.27f), 0.13f}, {Rgba(0.38f, 0.57f, 0.24f), 0.88f}});
    gas->dispersionSpeedMax = 2;
    gas->moveChecks = smoke->moveChecks;
    ParticleObject* fire = New("Fire", {{Rgba(1, 0.87f, 0.21f), 0.4f}, {Rgba(1, 0.58f, 0.21f), 0.5f},
                                        {Rgba(1, 0.72f, 0.21f), 0.6f}});
    fire->life.liveForever = false;
    fire->life.minLifeTime = 25;
    fire->life.maxLifeTime = 50;
    fire->life.deathColor = Rgba(1, 0.967f, 0.55f, 1);
    fire->life.createOnDeath = smoke;
    fire->life.chance = 0.3f;
    fire->spread = {};
    fire->spread.resistance = 1;
    fire->spread.strength = 0.59f;
    fire->spread.chance = 1;
    fire->spread.spreadDirection = SpreadDirection::XRandom;
    fire->spread.freshForFrames = 10;
    fire->spread.freshSpreadColor = Rgba(1, 0.05f, 0.05f, 1);
    fire->moveChecks = {{D::Up, 0.18f, true}, {D::EightRandom, 0.611f}};
    ParticleObject* corruption = New("Corruption", {{Rgba(0.19f, 0.74f, 0.88f), 0.5f}, {Rgba(0.15f, 0.72f, 0.9f), 1}},
                                     GradientMode::Fixed);
    corruption->spread.strength = 1;
    corruption->spread.chance = 0.083f;
    corruption->spread.freshForFrames = 100;
    corruption->spread.freshSpreadColor = Rgba(1, 0, 0.92f, 1);
    corruption->spread.canSpreadToAir = true;
    corruption->spread.spreadOnce = false;
    corruption->spread.spreadChecks = 2;
    ParticleObject* acid = New("Acid", {{Rgba(0.37f, 1, 0), 0.333f}, {Rgba(0.07f, 1, 0), 0.666f}});
    acid->dispersionSpeedMax = 10;
    acid->corrosion = {0, 0.5f, 0.75f};
    acid->moveChecks = {{D::Down, 0.963f}, {D::RandomDownDiagonal, 1}, {D::DownRight, 0.7f},
                        {D::DownLeft, 0.8f}, {D::TowardsHorisontalVelocity, 0.739f, true},
                        {D::RandomHorisontal, 1}, {D::Right, 1}, {D::Left, 0.165f}};
    acid->collision = {{water, gas, 0.05f}, {nullptr, nullptr, 0.002f}};
    ParticleObject* snow = New("Snow", {{Rgba(0.94f, 0.94f, 0.94f), 0.5f}, {Rgba(0.91f, 0.91f, 0.91f), 1}},
                               GradientMode::Fixed);
    snow->waitFrames = 1;
    snow->moveChecks = {{D::Down, 0.08f, true}, {D::RandomDownDiagonal, 0.302f}, {D::DownRight, 1},
                        {D::DownLeft, 1}};
    ParticleObject* waiter = New("Waiter", {{Rgba(0.3f, 0.2f, 0.1f), 0}});
    waiter->waitFrames = 3;
    waiter->moveChecks = {{D::PlusRandom, 0.5f, true}, {D::XRandom, 0.5f}};
    ParticleObject* painted = New("Painted", {{Rgba(0, 0, 0), 0}});
    painted->texture = std::make_shared<Image>(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) painted->texture->SetPixel(x, y, Rgba(x / 7.0f, y / 5.0f, 0.5f, 1));
    painted->moveChecks = {{D::Down, 0.5f}, {D::UpLeft, 0.5f, true}, {D::UpRight, 1}};
    ParticleWorld& g = World(100, 120, 20, 30,
                             {wall, water, smoke, gas, fire, corruption, acid, snow, waiter, painted}, 7002, true);
    FillRandom(g, 0.45f, {{1, 1}, {2, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 0.05f}, {7, 1}, {8, 1}, {9, 1}, {10, 1}});
    const std::vector<uint64_t> reference = {
        0xf0c871a879014831ull, 0x77e90470d4904c0full, 0xba85bfc133963023ull,
        0x348dd145a7566ac4ull, 0x0be95086a95d297full, 0xb7a4c8ba787fafceull,
        0x28546eb3d1e662aaull, 0x4ccc3b6a9dc4d731ull, 0x946ce56af233d0f5ull,
        0x0a7196a6067033b6ull, 0xdb9df1fb96bc8bc0ull, 0x529b76873d670210ull,
        0x7fa3dac196a99dc6ull, 0x6e8dc7caae490c5bull, 0xf753e7dec32965b9ull,
        0x4e8301705a505819ull, 0x7900e4413eeafd12ull, 0xb2c5268d87eabe2dull,
        0xbaae2f61aebf04acull, 0x54bb64dedd3078f9ull, 0x18faffe241ff13f0ull,
        0xb8114ac73e188eb2ull, 0x69dd7eb4f816a394ull, 0x66b0a1006702d6abull,
        0xf591fa589630ae17ull, 0xe21ec9c32222003eull, 0xadb6311d5eb09342ull,
        0xa1537ab60cad8e2bull, 0x3d52c63bccd4f43dull, 0xf53fbd080955480full,
    };
    Check(g, 300, true, reference, [&](int step) {
        if (step == 60)
            for (int x = 5; x < 95; ++x) g.CreateParticle(5, x, 3, false);  // fire along the bottom
        if (step == 120)
            for (int y = 0; y < 120; ++y) g.DeleteParticle(50, y);
        if (step == 150) g.chunkDebug = true;
        if (step == 160) g.chunkDebug = false;
        if (step == 200)
            for (int x = 0; x < 100; x += 3) g.CreateParticle(7, x, 110);
    });
}

// Materials that only move, with the rule lists of the shipped falling, flowing,
// drifting and rising materials (the scan runs those lists as straight code),
// packed densely so many particles are walled in, by walls, the grid's edges and
// each other; one liquid's sideways range starts at 0 (a zero-cell slide).
TEST_F(Exactness, MoversWithCommonRuleListsMatchTheReference) {
    ParticleObject* sand = New("Sand", {{Rgba(1, 0.87f, 0.137f), 0.333f}, {Rgba(1, 0.803f, 0.16f), 0.666f}});
    sand->moveChecks = {{D::Down, 0.94f}, {D::RandomDownDiagonal, 0.84f}, {D::DownRight, 0.6f},
                        {D::DownLeft, 0.86f}};
    ParticleObject* water = New("Water", {{Rgba(0.105f, 0.592f, 1), 0}, {Rgba(0.098f, 0.541f, 1), 1}});
    water->dispersionSpeedMax = 16;
    water->moveChecks = {{D::Down, 0.963f},      {D::RandomDownDiagonal, 1},
                         {D::DownRight, 0.7f},   {D::DownLeft, 0.8f, true},
                         {D::TowardsHorisontalVelocity, 0.739f, true},
                         {D::RandomHorisontal, 1}, {D::Right, 1}, {D::Left, 0.165f}};
    ParticleObject* slush = New("Slush", {{Rgba(0.6f, 0.7f, 0.9f), 0}});
    slush->dispersionSpeedMin = 0;
    slush->dispersionSpeedMax = 3;
    slush->moveChecks = water->moveChecks;
    ParticleObject* snow = New("Snow", {{Rgba(0.94f, 0.94f, 0.94f), 0.5f}, {Rgba(0.91f, 0.91f, 0.91f), 1}},
                               GradientMode::Fixed);
    snow->waitFrames = 1;
    snow->moveChecks = {{D::Down, 0.08f, true}, {D::RandomDownDiagonal, 0.302f}, {D::DownRight, 1},
                        {D::DownLeft, 1}};
    ParticleObject* gas = New("Gas", {{Rgba(0.42f, 0.63f, 0.27f), 0.13f}, {Rgba(0.38f, 0.57f, 0.24f), 0.88f}});
    gas->dispersionSpeedMax = 2;
    gas->moveChecks = {{D::Up, 0.08f, true},      {D::RandomUpDiagonal, 0.133f, true},
                       {D::UpRight, 0.34f, true}, {D::UpLeft, 0.375f},
                       {D::TowardsHorisontalVelocity, 1, true}, {D::RandomHorisontal, 1},
                       {D::Right, 1}, {D::Left, 0.222f}};
    ParticleObject* wall = New("Wall", {{Rgba(0.7f, 0, 0), 0}, {Rgba(0.6f, 0, 0), 1}}, GradientMode::Fixed);
    ParticleWorld& g = World(120, 90, 30, 30, {sand, water, slush, snow, gas, wall}, 7003, false);
    FillRandom(g, 0.85f, {{1, 3}, {2, 3}, {3, 1}, {4, 1}, {5, 1}});
    for (int x = 0; x < 120; ++x)
        if (x % 40 != 0) g.CreateParticle(6, x, 30);
    for (int y = 31; y < 60; ++y) g.CreateParticle(6, 60, y);
    const std::vector<uint64_t> reference = {
        0x8b5d28f614277909ull, 0xb5620e2c1176772aull, 0xa53e05323475800bull,
        0x4221639521c75d82ull, 0x0da41c6d2036112eull, 0x5ceeb6b7489e79a0ull,
        0x2a2230d896d793c8ull, 0xb863d0d74338c715ull, 0xc7c45a389b5399f2ull,
        0xe41061702c6c1a6eull, 0x70fa041fde835b2cull, 0x283ae076f01e8a7cull,
        0xab03bb2113cef52cull, 0x0fbd20269989992cull, 0x5be3d2320ec33706ull,
        0x9b0e6df6f01c4dcbull, 0x79d74fdf98ee7745ull, 0xe72ec60bd403bf54ull,
        0xd8ad6853466611acull, 0x792cadfa70167140ull, 0xac4aa04d056d0deaull,
        0x59980277dc4fae7eull, 0x25608bf62346d80full, 0x9a04aba4f22db45cull,
        0xf69ab43532443c2bull, 0x504481c79f2de751ull, 0x7126700efad641e1ull,
        0xe1002f1e4cc22df9ull, 0xb242b5f63bc4855aull, 0xd0de08c8658e02c4ull,
    };
    Check(g, 300, false, reference, [&](int step) {
        if (step == 150)
            for (int x = 10; x < 110; ++x) g.CreateParticle(x % 2 == 0 ? 2 : 5, x, 80, false);
    });
}

// Movers that also pass through, corrode or react on contact, as the game's sand
// and water do: sand sinking through water (and through air), water turning to
// steam where it touches fire, an acid that corrodes but does not react to
// empty cells, piled up so that many are walled in by their own kind and others.
TEST_F(Exactness, MoversThatPassCorrodeAndReactMatchTheReference) {
    ParticleObject* wall = New("Wall", {{Rgba(0.7f, 0, 0), 0}, {Rgba(0.6f, 0, 0), 1}}, GradientMode::Fixed);
    wall->corrosion.resistance = 0.3f;
    ParticleObject* steam = New("Steam", {{Rgba(0.9f, 0.9f, 0.9f), 0}});
    steam->life.liveForever = false;
    steam->life.minLifeTime = 30;
    steam->life.maxLifeTime = 60;
    steam->waitFrames = 1;
    steam->moveChecks = {{D::Up, 0.45f, true}, {D::RandomUpDiagonal, 0.133f, true}, {D::UpRight, 0.34f, true},
                         {D::UpLeft, 0.375f}};
    ParticleObject* fire = New("Fire", {{Rgba(1, 0.87f, 0.21f), 0.4f}, {Rgba(1, 0.58f, 0.21f), 0.6f}});
    fire->life.liveForever = false;
    fire->life.minLifeTime = 25;
    fire->life.maxLifeTime = 50;
    fire->moveChecks = {{D::Up, 0.18f, true}, {D::EightRandom, 0.3f}};
    ParticleObject* sand = New("Sand", {{Rgba(1, 0.87f, 0.137f), 0.333f}, {Rgba(1, 0.803f, 0.16f), 0.666f}});
    sand->passThorugh = {1, 1, 0.6f};
    sand->corrosion.resistance = 0.2f;
    sand->moveChecks = {{D::Down, 0.94f}, {D::RandomDownDiagonal, 0.84f}, {D::DownRight, 0.6f},
                        {D::DownLeft, 0.86f}};
    ParticleObject* water = New("Water", {{Rgba(0.105f, 0.592f, 1), 0}, {Rgba(0.098f, 0.541f, 1), 1}});
    water->dispersionSpeedMax = 48;
    water->passThorugh.resistance = 0.4f;
    water->corrosion.resistance = 1;
    water->moveChecks = {{D::Down, 0.98f},     {D::RandomDownDiagonal, 1},
                         {D::DownRight, 1},    {D::DownLeft, 1, true},
                         {D::TowardsHorisontalVelocity, 0.95f, true},
                         {D::RandomHorisontal, 1}, {D::Right, 1}, {D::Left, 1}};
    water->collision = {{fire, steam, 0.02f}};
    ParticleObject* acid = New("Acid", {{Rgba(0.37f, 1, 0), 0.333f}, {Rgba(0.07f, 1, 0), 0.666f}});
    acid->dispersionSpeedMax = 10;
    acid->corrosion = {0, 0.5f, 0.75f};
    acid->moveChecks = {{D::Down, 0.963f}, {D::RandomDownDiagonal, 1}, {D::DownRight, 0.7f},
                        {D::DownLeft, 0.8f}, {D::TowardsHorisontalVelocity, 0.739f, true},
                        {D::RandomHorisontal, 1}, {D::Right, 1}, {D::Left, 0.165f}};
    acid->collision = {{wall, steam, 0.01f}};
    ParticleWorld& g = World(150, 120, 25, 30, {wall, steam, fire, sand, water, acid}, 7004, false);
    FillRandom(g, 0.7f, {{4, 4}, {5, 4}, {6, 1}});
    for (int x = 0; x < 150; ++x)
        if (x % 50 != 25) g.CreateParticle(1, x, 20);
    const std::vector<uint64_t> reference = {
        0x4d656b74e55c368full, 0x3f775d2d72161347ull, 0x503d8b98f9bda5f1ull,
        0x15bd9d401377092bull, 0xd960dc94c763059eull, 0x981ea73e0b85ffecull,
        0x35f9d438f27960caull, 0x5d3db9133b2ee566ull, 0x9277f70ce4ffe00dull,
        0x295e58846f3d380full, 0xc581ca6e7efccd13ull, 0xf5facc0fa590d2b7ull,
        0xeb78211d6fd20f8dull, 0x4336f0e3f21b83f8ull, 0x8d1eecf099ca5f64ull,
        0x0a5ebdbb86e0dcb9ull, 0x612077a103237931ull, 0x25d8ea29c39863a8ull,
        0x39d00984b337b428ull, 0xd8b8ed03b3142ef8ull, 0xdd163b68f5ed6a9dull,
        0x6e9357b438e2e3b7ull, 0x7632015acb4d0ea4ull, 0xc77ac4fb07353cf1ull,
        0xa33eedafd88a9faeull, 0x333d1c5f03ee9024ull, 0x3da86308ecafc97cull,
        0x7d113cd3534d8f8cull, 0xcb7fd43d48b570d3ull, 0xe401ba62d6c21adcull,
    };
    Check(g, 300, false, reference, [&](int step) {
        if (step % 50 == 10)
            for (int x = 20; x < 130; x += 2) g.CreateParticle(3, x, 10 + (step / 50) * 15, false);
    });
}

// A particle walled in on every side still draws each rule's chance: the draws
// decide what every later particle does, so skipping them changes the world.
TEST_F(Exactness, WalledInParticlesStillDrawTheirRules) {
    ParticleObject* stone = New("Stone", {{Rgba(0.5f, 0.5f, 0.5f), 0}});
    stone->moveChecks = {{D::Down, 0.5f, true}, {D::Down, 0.25f, true}};
    const int side = 12;
    ParticleWorld& g = World(side, side, 4, 4, {stone}, 99, false);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) g.CreateParticle(1, x, y);
    g.ParticlePhysicsStep();  // the new particles' marks are cleared; nothing draws
    for (int y = 1; y < side; y += 4)
        for (int x = 1; x < side; x += 4) g.UpdateSurroundingChunksNoCheck(x, y);
    RandomSource expected = g.Rng();
    for (int i = 0; i < side * side * 2; ++i) expected.NextU32();  // one draw per rule per particle
    g.ParticlePhysicsStep();
    EXPECT_EQ(g.Rng().NextU32(), expected.NextU32());
}

}  // namespace
}  // namespace sandsmash::testing
