// Cost of the falling-sand step (scan, movement, reactions and drawing into the
// pixel buffer and the image; no GPU upload), 300 steps per iteration on worlds
// of 25 x 25 chunks. Counters: ns_per_cell (nanoseconds per cell per step),
// awake_chunks (mean fraction of chunks awake after a timed step) and
// allocs_per_step (heap allocations during the timed steps; must be 0).
// Cases: churn (60 % random fill, half sand, half water, from the start),
// falling (steps 11 to 40 of churn, while nearly everything falls),
// settled (the same world after 3000 steps), asleep (a full grid: every chunk
// asleep) and reactive (solid, fire, corruption, acid and water), in the exact
// mode on one thread; the drawing alone (draw); and churn in the parallel mode with a threads argument
// (wall time: ns_per_cell and ms_per_step are per step of the whole world; this program links the
// library's counting copy, which also reports where the scan's threads spent their time).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/SandWorld.h"
#include "sandsim/WorkerPool.h"

// Every allocation of the program is counted, so a step that allocates shows up.
static std::atomic<long long> g_allocations{0};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace sandsmash {
namespace {

constexpr int kTimedSteps = 300;

// The preset materials, owned here; the world holds plain pointers.
struct Materials {
    std::unique_ptr<ParticleObject> sand = ParticleObjectDefaults::CreateSandParticle();
    std::unique_ptr<ParticleObject> water = ParticleObjectDefaults::CreateWaterParticle();
    std::unique_ptr<ParticleObject> solid = ParticleObjectDefaults::CreateSolidParticle();
    std::unique_ptr<ParticleObject> fire = ParticleObjectDefaults::CreateFireParticle();
    std::unique_ptr<ParticleObject> corruption = ParticleObjectDefaults::CreateCorruptionParticle();
    std::unique_ptr<ParticleObject> acid = ParticleObjectDefaults::CreateAcidParticle();
    std::unique_ptr<ParticleObject> air = ParticleObjectDefaults::CreateAirParticle();
    Materials() { air->type = 0; }
};

using Bench = ParticleWorld;

// A plain world (no engine) with its own random stream.
std::unique_ptr<Bench> MakeWorld(Materials& m, int size, bool reactive, uint32_t seed) {
    SandWorldDef def;
    def.simWidth = def.simHeight = size;
    def.chunkWidth = def.chunkHeight = 25;
    def.air = m.air.get();
    if (reactive)
        def.materials = {m.solid.get(), m.fire.get(), m.corruption.get(), m.acid.get(), m.water.get()};
    else
        def.materials = {m.sand.get(), m.water.get()};
    return MakeParticleWorld(def, seed);
}

double AwakeFraction(const ParticleWorld& logic) {
    int awake = 0;
    for (const Chunk& c : logic.chunks) awake += (c.updated || c.updatedLastFrame) ? 1 : 0;
    return double(awake) / double(logic.chunks.size());
}

// The timed steps, in a function of their own for instruction counts
// (valgrind --tool=callgrind --toggle-collect='*TimedSteps*'). Returns the sum
// of the awake fractions.
[[gnu::noinline]] double TimedSteps(ParticleWorld& world) {
    double awake = 0;
    for (int i = 0; i < kTimedSteps; ++i) {
        world.ParticlePhysicsStep();
        awake += AwakeFraction(world);
    }
    return awake;
}

// What one benchmark measured over all its iterations.
struct Measured {
    double ns = 0;         // wall time of the timed parts
    double returned = 0;   // the sum of what `timed` returned
    long long units = 0;   // steps (or draws) timed
    long long allocations = 0;
};

// The loop every case shares: `make` builds a fresh world untimed, `timed` runs
// `units` steps (or draws) of it under the clock and the allocation counter and
// returns a figure to sum (or nothing), and the world goes again untimed.
template <class Make, class Timed>
Measured Measure(benchmark::State& state, long long units, Make make, Timed timed) {
    Log::SetStderrEnabled(false);
    Measured m;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = make();
        state.ResumeTiming();
        const long long allocBefore = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        if constexpr (std::is_void_v<decltype(timed(*world))>)
            timed(*world);
        else
            m.returned += timed(*world);
        const auto end = std::chrono::steady_clock::now();
        m.allocations += g_allocations.load() - allocBefore;
        m.ns += std::chrono::duration<double>(end - start).count() * 1e9;
        m.units += units;
        benchmark::DoNotOptimize(world->particleColors.data());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["allocs_per_step"] = double(m.allocations) / double(m.units);
    return m;
}

// Times kTimedSteps steps of worlds made by `prepare`, rebuilding the world for
// every iteration so each one starts from the same state.
template <class Prepare>
void TimeSteps(benchmark::State& state, int size, Prepare prepare) {
    Materials materials;
    const Measured m = Measure(state, kTimedSteps, [&] { return prepare(materials, size); }, TimedSteps);
    const double cells = double(size) * size;
    state.counters["ns_per_cell"] = m.ns / (double(m.units) * cells);
    state.counters["ms_per_step"] = m.ns / double(m.units) / 1e6;
    state.counters["awake_chunks"] = m.returned / double(m.units);
}

// Each cell filled with probability 0.6, half sand and half water.
std::unique_ptr<Bench> Churn(Materials& m, int size) {
    auto b = MakeWorld(m, size, false, 20240601);
    FillRandom(*b, 0.6f, {{1, 1}, {2, 1}});
    return b;
}

// The churn world after it has come to rest as far as it does: the piles sleep
// inside, but grains and drops on a free surface keep their chunks awake.
void BM_Settled(benchmark::State& state, int size) {
    TimeSteps(state, size, [](Materials& m, int size) {
        auto b = Churn(m, size);
        for (int i = 0; i < 3000; ++i) b->ParticlePhysicsStep();
        return b;
    });
}

// A world at rest with every chunk asleep: the grid full of sand and water, so
// every particle is walled in and no draw marks a chunk.
void BM_Asleep(benchmark::State& state, int size) {
    TimeSteps(state, size, [](Materials& m, int size) {
        auto b = MakeWorld(m, size, false, 20240601);
        FillRandom(*b, 1.0f, {{1, 1}, {2, 1}});
        for (int i = 0; i < 3; ++i) b->ParticlePhysicsStep();
        return b;
    });
}

// Solid, fire, corruption, acid and water: spreading, corrosion, life and death.
void BM_Reactive(benchmark::State& state, int size) {
    TimeSteps(state, size, [](Materials& m, int size) {
        auto b = MakeWorld(m, size, true, 20240602);
        FillRandom(*b, 0.6f, {{1, 4}, {2, 1}, {3, 0.2f}, {4, 1}, {5, 2}});
        return b;
    });
}

void BM_Churn(benchmark::State& state, int size) { TimeSteps(state, size, Churn); }

// Steps 11 to 40 of the churn world, while nearly everything still falls (the
// first ten run untimed). Its own function, so an instruction count of it alone
// can be taken: valgrind --tool=callgrind --toggle-collect='*FallingWindow*'.
[[gnu::noinline]] void FallingWindow(ParticleWorld& world) {
    for (int i = 0; i < 30; ++i) world.ParticlePhysicsStep();
}

void BM_Falling(benchmark::State& state, int size) {
    Materials materials;
    const Measured m = Measure(
        state, 30,
        [&] {
            auto w = Churn(materials, size);
            for (int i = 0; i < 10; ++i) w->ParticlePhysicsStep();
            return w;
        },
        FallingWindow);
    state.counters["ns_per_cell"] = m.ns / (double(m.units) * size * size);
}

// Churn in the parallel mode on a pool of `threads` (the caller counts as one).
// Where the threads spent the scan, as shares of their time in it: wait_share
// (no ready group), cpu_share (their processor time: below 1 when other
// programs took their cores); group_us: wall time per group (2 x 2 chunks).
void BM_ChurnParallel(benchmark::State& state, int size, int threads) {
    auto pool = std::make_shared<WorkerPool>(threads);
    Materials materials;
    ParticleWorld::ScanCounters sum;
    const Measured m = Measure(
        state, kTimedSteps,
        [&] {
            auto b = Churn(materials, size);
            b->UseParallel(pool, 20240603);
            return b;
        },
        [&](ParticleWorld& w) {
            const double awake = TimedSteps(w);
            for (const ParticleWorld::ScanCounters& c : w.scanCounters) {
                sum.groupSeconds += c.groupSeconds;
                sum.waitSeconds += c.waitSeconds;
                sum.scanSeconds += c.scanSeconds;
                sum.cpuSeconds += c.cpuSeconds;
                sum.groups += c.groups;
            }
            return awake;
        });
    const double cells = double(size) * size;
    state.counters["ns_per_cell"] = m.ns / (double(m.units) * cells);
    state.counters["ms_per_step"] = m.ns / double(m.units) / 1e6;
    state.counters["awake_chunks"] = m.returned / double(m.units);
    state.counters["wait_share"] = sum.waitSeconds / sum.scanSeconds;
    state.counters["cpu_share"] = sum.cpuSeconds / sum.scanSeconds;
    state.counters["group_us"] = sum.groupSeconds / double(sum.groups) * 1e6;
}

// A large sandbox world of a tall phone (400 x 800: twice each side of its
// 200 x 400 grid) while a finger paints: the lower third holds settling sand and
// water, and every step a brush of thickness 6 paints a line 40 cells long that
// sweeps across the upper half, sand and water in turn. ms_per_step against a
// frame's 16.7 ms (at 50 steps a second a 60 Hz frame has at most one step).
void BM_Paint(benchmark::State& state, int threads) {
    Materials materials;
    auto pool = threads > 0 ? std::make_shared<WorkerPool>(threads) : nullptr;
    const Measured m = Measure(
        state, kTimedSteps,
        [&] {
            auto w = MakeWorld(materials, 400, false, 20240604);
            w->Reset(400, 800);
            for (int y = 0; y < 260; ++y)
                for (int x = 0; x < 400; ++x)
                    if (w->Rng().Value() < 0.6f) w->CreateParticle(w->Rng().Value() < 0.5f ? 1 : 2, x, y);
            if (pool) w->UseParallel(pool, 7);
            return w;
        },
        [](ParticleWorld& w) {
            for (int i = 0; i < kTimedSteps; ++i) {
                const int x0 = 20 + (i * 7) % 320, y = 450 + (i * 3) % 300;
                const uint8_t type = (i / 20) % 2 == 0 ? 1 : 2;
                for (int dy = -3; dy < 3; ++dy)
                    for (int dx = -3; dx < 3; ++dx)
                        if (dx * dx + dy * dy <= 10)
                            for (int x = x0; x < x0 + 40; ++x) w.CreateParticle(type, x + dx, y + dy, false);
                w.ParticlePhysicsStep();
            }
        });
    state.counters["ms_per_step"] = m.ns / double(m.units) / 1e6;
}

// The drawing alone: a churn world after 20 steps (sand, water and empty
// cells mixed, every kept colour made), then every cell of every chunk flagged
// and recoloured into the image, kTimedSteps times. ns_per_cell per cell drawn.
void BM_Draw(benchmark::State& state, int size) {
    Materials materials;
    const Measured m = Measure(
        state, kTimedSteps,
        [&] {
            auto w = Churn(materials, size);
            for (int i = 0; i < 20; ++i) w->ParticlePhysicsStep();
            for (Chunk& c : w->chunks) c.updated = true;
            return w;
        },
        [](ParticleWorld& w) {
            for (int i = 0; i < kTimedSteps; ++i) {
                w.particles.MarkAllChanged();
                w.DrawParticles();
            }
            benchmark::DoNotOptimize(w.texture->pixels().data());
        });
    state.counters["ns_per_cell"] = m.ns / (double(m.units) * size * size);
}

const bool registered = [] {
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("churn/100x100", BM_Churn, 100)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("churn/300x300", BM_Churn, 300)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("churn/1000x1000", BM_Churn, 1000)->Iterations(3)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("churn/2000x2000", BM_Churn, 2000)->Iterations(1)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("falling/300x300", BM_Falling, 300)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("settled/300x300", BM_Settled, 300)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("asleep/300x300", BM_Asleep, 300)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("reactive/300x300", BM_Reactive, 300)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("draw/1000x1000", BM_Draw, 1000)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int threads : {1, 4})
        RegisterBenchmark(("parallel_churn/1000x1000/threads:" + std::to_string(threads)).c_str(),
                          BM_ChurnParallel, 1000, threads)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    for (int threads : {1, 2, 4, 8, 15})
        RegisterBenchmark(("parallel_churn/2000x2000/threads:" + std::to_string(threads)).c_str(),
                          BM_ChurnParallel, 2000, threads)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("paint/400x800/exact", BM_Paint, 0)->Iterations(3)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("paint/400x800/threads:4", BM_Paint, 4)->Iterations(3)->Unit(benchmark::kMillisecond);
    for (int threads : {1, 8})
        RegisterBenchmark(("parallel_churn/4000x4000/threads:" + std::to_string(threads)).c_str(),
                          BM_ChurnParallel, 4000, threads)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace sandsmash

BENCHMARK_MAIN();
