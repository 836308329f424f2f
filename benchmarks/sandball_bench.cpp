// Sand-ball hot paths: one digging cut with the marching-squares rebuild of
// surface, walls and collider paths (rebuild/WxH), and fixed physics steps
// of a level with 50 awake balls in a dug cavity (level/50balls).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Mesh.h"
#include "sandball/MeshGenerator.h"
#include "sandball/RegionGenerator.h"

namespace {
// Running total of calls to the replaced operator new below, from the whole program. Rebuild uses
// the difference across its timed part. Memory taken straight from malloc is not counted.
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms must call free, because the memory above comes from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace sandsmash {
namespace {

// Wires up a region with its mesh and collider on one object and the wall mesh on a child. The map
// is still empty of work on return: callers run GenerateMap themselves.
RegionGenerator* MakeRegion(Engine& engine, int w, int h, float scale) {
    // Lives until the return, so the wiring and the size fields below are all set within it.
    Engine::DeferScope defer(engine);
    GameObject* go = GameObject::Create("Region");
    go->AddComponent<MeshFilter>();
    auto* collider = go->AddComponent<PolygonCollider2D>();
    GameObject* walls = GameObject::Create("Walls", go);
    auto* wallFilter = walls->AddComponent<MeshFilter>();
    auto* mesh = go->AddComponent<MeshGenerator>();
    mesh->walls = Handle<MeshFilter>(wallFilter);
    mesh->wallCollider = Handle<PolygonCollider2D>(collider);
    auto* r = go->AddComponent<RegionGenerator>();
    r->width = w;
    r->height = h;
    r->scale = scale;
    return r;
}

void Rebuild(benchmark::State& state) {
    Log::SetStderrEnabled(false);
    Engine engine;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // Keeps the region 6 units wide at any grid size: 40 columns give 0.15 and 100 give 0.06. Both
    // registered grids are then 9 units high, so the same cut spans more cells on the finer one.
    const float scale = 6.0f / w;
    RegionGenerator* region = MakeRegion(engine, w, h, scale);
    region->GenerateMap();
    auto* collider = region->GetComponent<PolygonCollider2D>();
    // Done once untimed, so the first iteration does not pay for the initial shapes.
    collider->Rebuild();
    // A finger wandering over the region: each cut opens new sand.
    float t = 0;
    long allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        t += 0.37f;
        // On a 6 by 9 region x swings within 2.1 and y within 3.15 of the centre, at different
        // rates so that the path wanders.
        const Vec3 at{std::sin(t) * w * scale * 0.35f, std::cos(t * 0.7f) * h * scale * 0.35f, 0};
        const long before = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        region->Cut(at, 0.6f);
        // Called explicitly so that the collider's work falls inside the time and allocation
        // counts.
        collider->Rebuild();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations += g_allocations.load() - before;
        benchmark::DoNotOptimize(region->meshGenerator->vertices().data());
        // The physics step that follows in a game frame sorts out the new
        // shapes (untimed: it is the step's work, not the rebuild's).
        Physics2DWorld::Get().world()->Step(0, 1, 1);
    }
    // Taken from the loop's own clock. The benchmark's standard time also includes the physics
    // step that ends each iteration.
    state.counters["us_per_rebuild"] = benchmark::Counter(seconds * 1e6 / state.iterations());
    state.counters["allocs_per_rebuild"] = benchmark::Counter(double(allocations) / state.iterations());
    state.counters["outline_points"] = collider->totalPointCount();
}
BENCHMARK(Rebuild)->Name("rebuild/40x60")->Args({40, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(Rebuild)->Name("rebuild/100x150")->Args({100, 150})->Unit(benchmark::kMicrosecond);

void Level50Balls(benchmark::State& state) {
    Log::SetStderrEnabled(false);
    Engine engine;
    RegionGenerator* region = MakeRegion(engine, 40, 60, 0.15f);
    region->GenerateMap();
    // A winding dug cave for the balls to roll about in.
    for (float y = 3.5f; y >= -3.5f; y -= 0.3f) region->Cut({std::sin(y * 1.3f) * 1.2f, y, 0}, 1.1f);
    Physics2DWorld& world = Physics2DWorld::Get();
    world.world()->SetAllowSleeping(false);  // all fifty stay awake
    for (int i = 0; i < 50; ++i) {
        GameObject* b = GameObject::Create("Ball");
        // Five rows of ten: i / 10 picks the row, from y = 3.0 down to 1.8, and i % 10 spreads a
        // row 0.36 to either side of its middle.
        b->transform.localPosition = {std::sin(3.0f - (i / 10) * 0.3f) * 1.2f + (i % 10 - 4.5f) * 0.08f,
                                      3.0f - (i / 10) * 0.3f, 0};
        b->AddComponent<Rigidbody2D>();
        b->AddComponent<CircleCollider2D>()->radius = 0.075f;
    }
    // Stays ahead of the loop so that this call is not charged to the first timed step.
    world.SyncTransforms();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The same balls carry on from one iteration to the next, so the average depends on how
        // long the run lasts.
        world.Step(0.02f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_per_step"] = benchmark::Counter(seconds * 1e6 / state.iterations());
    state.counters["bodies"] = world.bodyCount();
}
BENCHMARK(Level50Balls)->Name("level/50balls")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sandsmash

BENCHMARK_MAIN();
