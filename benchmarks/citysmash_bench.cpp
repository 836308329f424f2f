// City smash costs on one core.
//   fracture/building: one 10-storey tower broken into 40 pieces: Voronoi cells,
//     piece meshes, hull colliders and bodies (ms_per_fracture). The budget is
//     half a 60 Hz frame, 8 ms, so an impact never hitches.
//   rubble/500pieces: one fixed physics step (and the pieces' own upkeep) with
//     500 awake pieces falling onto the ground and onto each other, nothing drawn
//     (ms_per_step). The budget is 4 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "citysmash/CityBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/fracture/Breakable.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/physics3d/PhysicsWorld3D.h"

namespace sandsmash {
namespace {

struct World {
    World() {
        Log::SetStderrEnabled(false);
        PreferenceStore::Instance().OpenInMemory();
        Random::InitState(7);
        engine = std::make_unique<Engine>();
        engine->render = [] {};
        GameObject* floor = GameObject::Create("Ground");
        floor->transform.localPosition = {0, -0.5f, 0};
        floor->AddComponent<BoxCollider>()->size = {400, 1, 400};
        engine->RunFrames(1, 0.02f);
    }
    ~World() { engine.reset(); }
    std::unique_ptr<Engine> engine;
};

BuildingPlan Tower() {
    BuildingPlan b;
    b.kind = BuildingKind::Block;
    b.footprint = {7, 7};
    b.storeys = 10;
    b.storeyHeight = 1.2f;
    b.windowColumns = 5;
    return b;
}

fracture::Breakable* MakeBuilding(const BuildingShape& shape, Vec3 at, int pieces) {
    GameObject* go = GameObject::Create("Tower");
    go->transform.localPosition = at;
    go->AddComponent<MeshFilter>()->mesh = BuildingMesh(shape);
    auto material = FacadeMaterial(shape.style);
    go->AddComponent<MeshRenderer>()->material = material;
    for (const auto& part : shape.parts) {
        fracture::ConvexPiece whole;
        fracture::PartPolytope(part, whole);
        auto* col = go->AddComponent<MeshCollider>();
        col->convex = true;
        col->sharedMesh = fracture::HullMesh(whole, {}, 0);
    }
    auto* b = go->AddComponent<fracture::Breakable>();
    b->parts = shape.parts;
    b->look = shape.look;
    b->material = material;
    b->settings.minPieces = b->settings.maxPieces = pieces;
    return b;
}

void ClearPieces(Engine& engine) {
    for (fracture::FracturePiece* p : engine.FindObjectsOfType<fracture::FracturePiece>()) engine.Destroy(p->gameObject());
    engine.RunFrames(1, 0.02f);
}

void FractureBuilding(benchmark::State& state) {
    World w;
    const BuildingShape shape = ShapeOf(Tower());
    double total = 0;
    long count = 0, pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fracture::Breakable* b = MakeBuilding(shape, {0, 0, 0}, 40);
        w.engine->RunFrames(1, 0.02f);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto made = b->Break({0, 6, -3.5f}, {0, 0, 40}, 200);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(made.data());
        pieces += static_cast<long>(made.size());
        ++count;
        state.PauseTiming();
        ClearPieces(*w.engine);
        state.ResumeTiming();
    }
    state.counters["ms_per_fracture"] = count ? total / count : 0;
    state.counters["pieces"] = count ? double(pieces) / count : 0;
}
BENCHMARK(FractureBuilding)->Name("fracture/building")->Unit(benchmark::kMillisecond)->Iterations(60);

// scattered: the pieces of 13 towers thrown about a 40 x 24 x 40 volume above
// the ground, as after a few hits; in_place: the towers broken where they
// stand, every piece touching its neighbours from the start (the worst case).
void Rubble(benchmark::State& state, bool scattered) {
    World w;
    const BuildingShape shape = ShapeOf(Tower());
    RandomSource rng(99);
    auto drop = [&] {
        ClearPieces(*w.engine);
        int made = 0;
        for (int i = 0; made < 500; ++i) {
            const Vec3 at{float(i % 5) * 9 - 18, 2.0f, float(i / 5) * 9};
            fracture::Breakable* b = MakeBuilding(shape, at, std::min(40, 500 - made));
            w.engine->RunFrames(1, 0.02f);
            for (GameObject* go : b->Break(at + Vec3{0, 6, -3.5f}, {0, 0, 10}, 100)) {
                ++made;
                if (!scattered) continue;
                go->transform.localPosition = {rng.Range(-20.0f, 20.0f), rng.Range(1.5f, 25.0f), rng.Range(-20.0f, 20.0f)};
                go->transform.localRotation = Quat::Euler(rng.Range(0.0f, 360.0f), rng.Range(0.0f, 360.0f), 0);
            }
        }
        w.engine->RunFrames(1, 0.02f);
    };
    double total = 0;
    long steps = 0, since = 0;
    int awake = 0, pairs = 0;
    drop();
    for (auto _ : state) {
        if (since == 80) {  // past a second and a half things settle: drop a fresh lot
            state.PauseTiming();
            drop();
            since = 0;
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        w.engine->RunFrames(1, 0.02f);  // exactly one fixed step
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++steps;
        ++since;
        pairs = std::max(pairs, Physics3D::World().contactPairCount());
    }
    for (fracture::FracturePiece* p : w.engine->FindObjectsOfType<fracture::FracturePiece>())
        if (auto* rb = p->gameObject()->GetComponent<Rigidbody>(); rb && !rb->IsSleeping()) ++awake;
    state.counters["ms_per_step"] = steps ? total / steps : 0;
    state.counters["pieces"] = fracture::Breakable::PieceCount();
    state.counters["awake_at_end"] = awake;
    state.counters["most_contact_pairs"] = pairs;
}
BENCHMARK_CAPTURE(Rubble, scattered, true)->Name("rubble/500pieces")->Unit(benchmark::kMillisecond)->Iterations(240);
BENCHMARK_CAPTURE(Rubble, in_place, false)
    ->Name("rubble/500pieces_in_place")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(240);

}  // namespace
}  // namespace sandsmash

BENCHMARK_MAIN();
