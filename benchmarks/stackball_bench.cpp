// Cost of the stack-ball scene without drawing.
//   tower/level1, tower/level100: opening the scene at that level (the tower's
//     templates copied, then the first physics step, which makes the colliders);
//     counter ms_per_build.
//   play/level10: fixed steps of a level-10 tower (no deadly parts) with the
//     finger held, so the ball smashes ring after ring and their parts fly;
//     counter us_per_step (frame of one 0.02 s step, physics and game code).
//   play/level100: the same on the 200-ring tower (every ring turns with the column).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/UiRender.h"
#include "stackball/Player.h"
#include "stackball/StackBallScene.h"

namespace sandsmash {
namespace {

std::unique_ptr<Engine> MakeEngine() {
    Log::SetStderrEnabled(false);
    PreferenceStore::Instance().OpenInMemory();
    Random::InitState(7);
    Screen::SetSize(540, 960);
    auto engine = std::make_unique<Engine>();
    ui::InstallInputAndUi(*engine);
    engine->AddScene("StackBall", BuildStackBall);
    return engine;
}

void Tower(benchmark::State& state) {
    const int level = int(state.range(0));
    auto engine = MakeEngine();
    PreferenceStore::Instance().SetInt("Level", level);
    double total = 0;
    int builds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine->LoadScene("StackBall");
        engine->RunFrames(1, 0.02f);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++builds;
    }
    state.counters["ms_per_build"] = total / builds;
}
BENCHMARK(Tower)->Name("tower/level1")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Tower)->Name("tower/level100")->Arg(100)->Unit(benchmark::kMillisecond);

void Play(benchmark::State& state) {
    StackBallOptions::noDeadlyParts = true;
    auto engine = MakeEngine();
    PreferenceStore::Instance().SetInt("Level", int(state.range(0)));
    auto open = [&] {
        engine->LoadScene("StackBall");
        engine->RunFrames(1, 0.02f);
        Input::FeedPointerUp(0);
        engine->RunFrames(1, 0.02f);
        engine->FindObjectOfType<Player>()->playerState = PlayerState::Playing;
        Input::FeedPointerDown(0, {270, 300});
    };
    open();
    double total = 0;
    long steps = 0;
    for (auto _ : state) {
        Player* p = engine->FindObjectOfType<Player>();
        if (!p || p->playerState != PlayerState::Playing) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
        auto t0 = std::chrono::steady_clock::now();
        engine->RunFrames(1, 0.02f);
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        ++steps;
    }
    state.counters["us_per_step"] = total / double(steps);
    StackBallOptions::noDeadlyParts = false;
}
BENCHMARK(Play)->Name("play/level10")->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(Play)->Name("play/level100")->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sandsmash

BENCHMARK_MAIN();
