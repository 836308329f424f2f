// Planet smash costs on one core.
//   planet/build: the 198 parts of a planet made from its look, as scene
//     objects with meshes, mesh colliders and dissolve effects, up to their
//     bodies in the physics world (ms_per_build). Target 20 ms.
//   ray/198parts: one ray cast from the beam's side at the planet, a
//     different direction each time (us_per_ray). Target 20 us.
//   collapse/198parts: the frame on which the 139th removal collapses the
//     planet and every part left starts burning, nothing drawn
//     (ms_per_frame). Target 4 ms: no hitch at the climax.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/physics3d/Physics3D.h"
#include "planetsmash/GamePlayScene.h"
#include "planetsmash/PlanetLook.h"
#include "planetsmash/Weapons.h"

namespace sandsmash {
namespace {

using Clock = std::chrono::steady_clock;

struct World {
    World() {
        Log::SetStderrEnabled(false);
        PreferenceStore::Instance().OpenInMemory();
        Random::InitState(7);
        engine = std::make_unique<Engine>();
        engine->render = [] {};
        engine->RunFrames(1, 1.0f / 60);
    }
    ~World() { engine.reset(); }

    GameObject* Planet(std::vector<Handle<GameObject>>* parts = nullptr) {
        GameObject* planet = GameObject::Create("Plannet");
        planet->transform.localScale = {1.8f, 1.8f, 1.8f};
        auto list = CreatePlanetParts(planet, ShippedPlanets().front());
        if (parts) *parts = std::move(list);
        return planet;
    }
    std::unique_ptr<Engine> engine;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void PlanetBuild(benchmark::State& state) {
    World w;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        GameObject* planet = w.Planet();
        w.engine->RunFrames(1, 1.0f / 60);  // bodies are made and stepped once
        const auto t1 = Clock::now();
        total += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
        w.engine->Destroy(planet);
        w.engine->RunFrames(1, 1.0f / 60);
    }
    state.counters["ms_per_build"] = total * 1000 / double(state.iterations());
}
BENCHMARK(PlanetBuild)->Name("planet/build")->UseManualTime()->Unit(benchmark::kMillisecond);

void RayAtPlanet(benchmark::State& state) {
    World w;
    w.Planet();
    w.engine->RunFrames(2, 1.0f / 60);
    const Vec3 origin{1.45f, -1.2f, -5.5f};
    int i = 0, hits = 0;
    for (auto _ : state) {
        // Directions fanned over the planet's face, so each ray meets other parts.
        const float a = float(i % 97) * 0.37f, r = 1.5f * float(i % 13) / 13;
        const Vec3 aim{r * std::cos(a), r * std::sin(a), 0};
        RaycastHit hit;
        hits += Physics3D::Raycast(origin, aim - origin, hit) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
        ++i;
    }
    state.counters["us_per_ray"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hit_share"] = double(hits) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(RayAtPlanet)->Name("ray/198parts");

void CollapseFrame(benchmark::State& state) {
    World w;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Handle<GameObject>> parts;
        GameObject* planet = w.Planet(&parts);
        GameObject* controller = GameObject::Create("Fire");
        auto* fire = controller->AddComponent<MagicFireProjectileKosmar>();
        fire->PlannetParts = parts;
        fire->Parts = parts;
        GameObject* boom = GameObject::Create("BigExplosion");
        boom->SetActive(false);
        fire->BigExplosion = boom;
        w.engine->RunFrames(2, 1.0f / 60);
        for (int k = 0; k < 138; ++k) fire->RemovePlannatPart(parts[size_t(k)].Get());
        w.engine->RunFrames(1, 1.0f / 60);
        state.ResumeTiming();

        const auto t0 = Clock::now();
        fire->RemovePlannatPart(parts[138].Get());
        w.engine->RunFrames(1, 1.0f / 60);
        const auto t1 = Clock::now();
        total += Seconds(t0, t1);

        state.PauseTiming();
        w.engine->Destroy(planet);
        w.engine->Destroy(controller);
        w.engine->Destroy(boom);
        w.engine->RunFrames(1, 1.0f / 60);
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = total * 1000 / double(state.iterations());
}
BENCHMARK(CollapseFrame)->Name("collapse/198parts")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace sandsmash

BENCHMARK_MAIN();
