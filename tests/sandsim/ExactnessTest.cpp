// The step's results, bit for bit: worlds that exercise every rule run for a
// few hundred steps, and every 10 steps a hash of every cell field, the chunk
// flags, the image, the float colour buffer (where kept) and the next random
// number is compared with one recorded from the plain implementation. Any
// speed work on the step must keep these hashes; a change of behaviour shows
// here as the first step whose hash differs.
//
// The materials are defined here, not taken from the presets, so tuning the
// shipped materials does not move the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/render/Image.h"
#include "sandsim/SandWorld.h"
#include "tests/support/EngineFixture.h"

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
uint64_t WorldHash(const ParticleLogic& logic, bool floatColors) {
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
    RandomSource next = Random::Source();
    h.Add(next.NextU32());
    return h.value();
}

class Exactness : public EngineTest {
protected:
    ParticleObject* New(const std::string& name, std::vector<ColorKey> keys,
                        GradientMode mode = GradientMode::Blend) {
        owned_.push_back(std::make_unique<ParticleObject>());
        ParticleObject* m = owned_.back().get();
        m->name = name;
        m->colors = ColorGradient(std::move(keys), {}, mode);
        return m;
    }

    ParticleLogic& World(int width, int height, int chunkWidth, int chunkHeight,
                         std::vector<ParticleObject*> materials, uint32_t seed, bool floatColors) {
        Random::InitState(seed);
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
        return *CreateSandWorld(def).logic;
    }

    // Runs `steps` steps, calling `between(step)` before each, and compares the
    // hash after every tenth step with `reference` (printing all hashes when one differs).
    template <class Between>
    void Check(ParticleLogic& logic, int steps, bool floatColors, const std::vector<uint64_t>& reference,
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
    ParticleLogic& g = World(150, 100, 25, 25, {sand, water, wall}, 7001, false);
    FillRandom(g, 0.6f, {{1, 1}, {2, 1}});
    for (int x = 10; x < 140; ++x) g.CreateParticle(3, x, 40);
    const std::vector<uint64_t> reference = {
        0x5a7be487eb7b1033ull, 0x74e485b6b658e50full, 0xf08be34f4ea7482dull,
        0x14f8f824f03ef2beull, 0x34ff9662f04f546bull, 0xe28954e8876d4c2dull,
        0x873cd740d687fee5ull, 0x5305eee46eba0c1aull, 0x373dc07071090d5bull,
        0x57609811be7fe2dfull, 0xe3b19a9a1774a19eull, 0x7c5ab9b6199c40fcull,
        0xd03b0578e963f709ull, 0xf7da6ef5c0673b8bull, 0xba8d43a48ba9adb6ull,
        0x2f8e4bd52eee6283ull, 0xeb5ba3a032421643ull, 0xb77d968c5b355fbaull,
        0xf756b05776e7366eull, 0xb3536e5a22c7bde8ull, 0xf20cce2b060a6f12ull,
        0x085d15ee5141bcbcull, 0x1b73ef5b3299c296ull, 0x60c20a025b77c3a4ull,
        0xbd0cbcf405cb63e7ull, 0x4822318d813b3897ull, 0xd14ad8f4d0d43e92ull,
        0x03a620e1c41891e2ull, 0x2ef58b04768629ecull, 0x1338cb2328a52424ull,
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
    ParticleLogic& g = World(100, 120, 20, 30,
                             {wall, water, smoke, gas, fire, corruption, acid, snow, waiter, painted}, 7002, true);
    FillRandom(g, 0.45f, {{1, 1}, {2, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 0.05f}, {7, 1}, {8, 1}, {9, 1}, {10, 1}});
    const std::vector<uint64_t> reference = {
        0x203a928e4d45fdcbull, 0x6fadae3bf48a724aull, 0xf351889eae2b1e3eull,
        0xa992d2cd901f42f0ull, 0x2dd3c7127ce13596ull, 0xc3602364580c4d61ull,
        0x00ca8d6d89c2765aull, 0xb1f85f0f46a16762ull, 0xcc9ba79cea797f37ull,
        0xb358bd7e7c8a6b0dull, 0x086c08eb13b47edbull, 0x41250c5dc2314551ull,
        0x4a1065e1319f72afull, 0x8c134e707c90c059ull, 0x20c71d3a94c1bc38ull,
        0x4a574bebdc5fa58bull, 0x94316d9cc4f4323aull, 0xdcc2fb3e44747367ull,
        0x0cf63e334f081694ull, 0x32a2689941cb7f5eull, 0xb4f89968e998ce63ull,
        0x7aa68bcb62592ecbull, 0x2d746dc1a374c8caull, 0x187a045dfabd5849ull,
        0x68adb8b2a3fcaf25ull, 0x396265ffeb42b2e6ull, 0x3b5ef7e3ef5b7ae0ull,
        0x691202e7d8d5041dull, 0xc5bddb0bb3403289ull, 0x9254b4782f1801adull,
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

}  // namespace
}  // namespace sandsmash::testing
