/*
 * Runs one session of the program, from start-up to exit status. RunApp either prints the scene
 * list or takes an AppRun through Start, then Step for as long as it returns true, then Finish.
 * What these calls share lives in State, on the heap, so the callbacks that Start gives to the
 * engine and the replay can hold a reference to it. Those callbacks run inside Engine::Frame and
 * mostly raise flags or queue paths; Step reads the flags after the frame and decides whether to
 * go on. Finish takes things down in a fixed order and copes with a start-up that stopped halfway.
 */
#include "app/App.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/FramePacer.h"
#include "app/SceneDump.h"
#include "app/UiLookup.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/input/Replay.h"
#include "engine/input/SdlEvents.h"
#include "engine/render/Font.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "engine/services/Http.h"
#include "engine/services/OsServices.h"
#include "engine/services/Services.h"
#include "engine/services/Settings.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiRender.h"

namespace sandsmash {

namespace {

// Resident and peak resident memory of this process, in KiB (0 where unknown).
void LogMemory(long long frame) {
    long resident = 0, peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // Both patterns are tried on every line: sscanf leaves its target untouched when the
        // leading text differs, so each value is set by its own line and survives the rest.
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmRSS: %ld", &resident);
            std::sscanf(line, "VmHWM: %ld", &peak);
        }
        std::fclose(f);
    }
    Log::Info("Memory after frame %lld: resident %ld KiB, peak %ld KiB", frame, resident, peak);
}

#ifndef __EMSCRIPTEN__
// Falls back twice: a missing window or a negative index means display 0, and a failed query or a
// rate of 0, which SDL uses for "unspecified", means 60.
double DisplayRefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}
#endif

// Called by both Start and Finish, so input, UI events, finger tracking and a quit request from
// one run do not reach the next run in the same process.
void ResetPlatformState() {
    Input::Reset();
    ui::EventSystem::current().Reset();
    Application::ResetQuit();
    ResetSdlFingers();
}

}  // namespace

struct AppRun::State {
    AppOptions o;
    std::function<void(Engine&)> registerScenes;
    std::unique_ptr<ReplayPlayer> replay;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<FramePacer> pacer;
    UiBatch batch;
    int status = 0;
    bool opened = false;   // data, services and window were set up (Finish undoes them)
    bool looping = false;  // the scene list is in and frames may run
    bool finished = false;
    // Raised by callbacks in the middle of a frame. The frame still completes and is presented
    // before Step acts on them.
    bool windowClosed = false, replayFailed = false, quitAfterFrame = false;
    float frameDt = 1.0f / 60.0f;
    long long done = 0;
    // Paths queued by replay commands during input polling; the render and end-of-frame callbacks
    // write them out and empty the lists.
    std::vector<std::string> shots, dumps;
    bool finalShotTaken = false;
    Uint64 last = 0;

    // Foretells, while a frame is being drawn, whether it is the last, so the final screenshot can
    // be read from it. done is raised only after the frame, hence the + 1: with frames = 3 the
    // third frame is drawn at done = 2, and 2 + 1 >= 3 holds. Keep the conditions in line with the
    // exits of Step.
    bool LastFrame() const {
        return (o.frames >= 0 && done + 1 >= o.frames) || quitAfterFrame || windowClosed || replayFailed ||
               Application::quitRequested() ||
               (replay && o.frames < 0 && replay->finished() && !Input::HasPendingEvents());
    }
};

namespace {
AppRun* g_current = nullptr;
}  // namespace

AppRun::AppRun(const AppOptions& options, std::function<void(Engine&)> registerScenes) : s_(std::make_unique<State>()) {
    s_->o = options;
    s_->registerScenes = std::move(registerScenes);
    s_->frameDt = options.dt;
}

// Covers a run dropped without Finish; after an explicit Finish this second call returns at once.
AppRun::~AppRun() { Finish(); }

AppRun* AppRun::current() { return g_current; }
long long AppRun::framesDone() const { return s_->done; }
Engine* AppRun::engine() const { return s_->looping ? s_->engine.get() : nullptr; }

// Stops at the first failure with status set and returns false. What was opened up to then stays
// open for Finish to close.
bool AppRun::Start() {
    State& s = *s_;
    const AppOptions& o = s.o;
    // A malformed replay stops the run before anything opens.
    if (!o.replay.empty()) {
        ReplayScript script;
        std::string error;
        if (!ReplayScript::Load(o.replay, script, error)) {
            Log::Error("%s", error.c_str());
            s.status = 2;
            return false;
        }
        s.replay = std::make_unique<ReplayPlayer>(std::move(script));
    }

    // Set before the first step that needs undoing, so Finish cleans up after any failure below
    // this point but does nothing after a bad replay.
    s.opened = true;
    std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dataDir) / "logs", ec);
    Log::OpenFile((std::filesystem::path(dataDir) / "logs" / "sandsmash.log").string());
    PreferenceStore::Instance().Open((std::filesystem::path(dataDir) / "prefs.db").string());
    Audio::LoadStoredVolumes();  // the player's music and sound volumes of the last run
    Settings settings = Settings::Load(DefaultConfigDir(), dataDir);
    // Whatever Load put there, the services get the same folder that the log and the preferences
    // already use.
    settings.dataDir = dataDir;
    StartServices(settings);
    // Seeding comes before any scene is loaded, so draws from Random made while a scene is built
    // follow the given seed too.
    if (o.seedGiven) Random::InitState(o.seed);
    ResetPlatformState();

    WindowDef def;
    def.width = o.width;
    def.height = o.height;
    def.headless = o.headless;
    def.pixelRatio = o.pixelRatio;
    std::string error;
    s.window = Window::Open(def, &error);
    if (s.window) {
        // The renderer works on the GL interface of this window, so it is made after the window
        // and must be released before it.
        s.renderer = std::make_unique<Renderer>(s.window->gles());
        if (!s.renderer->ok()) s.status = 1;
    } else {
        s.status = 1;
    }
    if (s.status != 0) return false;

    if (!o.headless) Audio::Open();
    if (o.headless)
        Application::SetOpener([](const std::string& address) {
            Log::Info("Headless run: not opening %s", http::Shown(address).c_str());
            return true;
        });

    s.engine = std::make_unique<Engine>();
    Engine& engine = *s.engine;
    s.registerScenes(engine);
    if (engine.SceneCount() == 0) {
        Log::Error("The scene build list is empty");
        // An unknown scene name is caught here, before any frame runs, and the message lists the
        // valid names, joined as "A, B, C".
        s.status = 1;
    } else if (!o.scene.empty() && engine.BuildIndexOf(o.scene) < 0) {
        std::string names;
        for (int i = 0; i < engine.SceneCount(); ++i) names += (i ? ", " : "") + engine.SceneNameAt(i);
        Log::Error("No scene named '%s' in the build list (%s)", o.scene.c_str(), names.c_str());
        s.status = 1;
    }
    if (s.status != 0) return false;

    // The engine's input step. Window events are pumped and a resize is handled before the replay
    // advances, because the replay is handed the current Screen size. The replay also gets the
    // same frame time as the engine, through frameDt.
    ui::InstallInputAndUi(engine, [&s] {
        SdlPumpResult pump;
        PumpSdlEvents(s.window->sdl(), pump);
        if (pump.quit) s.windowClosed = true;
        if (pump.resized) s.window->UpdateScreenSize();
        if (s.replay && !s.replay->Step(s.frameDt, {float(Screen::width()), float(Screen::height())}))
            s.replayFailed = true;
    });
    ui::EventSystem::current().hoverEnabled = !o.headless;
    if (s.replay) {
        // Carries out the replay commands that need the window, the engine or the run itself. A
        // click is turned into the centre of the named element when the command is due, so it
        // follows the current layout. A refusal is reported by returning false, with the reason in
        // why where there is one.
        s.replay->onCommand = [&s](const ReplayCommand& c, std::string& why) {
            switch (c.kind) {
                case ReplayCommand::Kind::Click: {
                    GameObject* go = FindUiElement(*s.engine, c.text);
                    if (!go) {
                        why = "no active UI element named " + c.text;
                        return false;
                    }
                    s.replay->TapPixels(go->GetComponent<ui::RectTransform>()->ScreenCenter());
                    return true;
                }
                case ReplayCommand::Kind::Size:
                    s.window->SetSize(static_cast<int>(c.x), static_cast<int>(c.y));
                    return true;
                case ReplayCommand::Kind::Screenshot: s.shots.push_back(c.text); return true;
                case ReplayCommand::Kind::Dump: s.dumps.push_back(c.text); return true;
                case ReplayCommand::Kind::Quit: s.quitAfterFrame = true; return true;
                default: return false;
            }
        };
    }
    // Pixels are read here, after drawing and before Step swaps the buffers, because the back
    // buffer's contents are undefined after a swap.
    engine.render = [&s] {
        ui::RenderFrame(*s.renderer, s.batch);
        for (const std::string& path : s.shots)
            if (Png::Write(path, *s.renderer->ReadPixels())) Log::Info("Wrote screenshot %s", path.c_str());
        s.shots.clear();
        // finalShotTaken becomes true only when the write succeeds; otherwise Finish draws the
        // picture again and makes another attempt.
        if (!s.o.screenshot.empty() && s.LastFrame() && !s.finalShotTaken) {
            s.finalShotTaken = Png::Write(s.o.screenshot, *s.renderer->ReadPixels());
            if (s.finalShotTaken) Log::Info("Wrote screenshot %s", s.o.screenshot.c_str());
        }
    };
    // Scene dumps wait for the end of the frame because their commands arrive during input, before
    // the frame's updates have run.
    engine.endOfFrame.push_back([&s] {
        for (const std::string& path : s.dumps) WriteSceneDump(*s.engine, path);
        s.dumps.clear();
    });

    // Scene 0 opens first even when another scene was asked for; Step switches to that one after
    // the first frame.
    engine.LoadScene(0);
    s.looping = true;
    g_current = this;
#ifndef __EMSCRIPTEN__
    // The browser paces frames itself (one animation-frame callback per frame).
    s.pacer = std::make_unique<FramePacer>(o.headless ? 0 : DisplayRefreshRate(s.window->sdl()));
    if (!o.headless) Log::Info("Frame pacing at %.0f Hz", 1.0 / s.pacer->period());
#endif
    // Taken last, so the time spent on start-up does not count towards the first measured frame.
    s.last = SDL_GetPerformanceCounter();
    // A negative frame count means no limit. With 0 no frame runs, yet Finish can still draw and
    // save the final screenshot.
    return o.frames < 0 || o.frames > 0;
}

bool AppRun::Step() {
    State& s = *s_;
    if (!s.looping || s.finished) return false;
    const AppOptions& o = s.o;
    float dt = o.dt;
    // Time is measured only for windowed or real-time runs without a given dt. The clamp keeps a
    // stall from becoming one huge step: a 2 s pause counts as 0.1 s, and a 0.2 ms frame counts as
    // 1 ms.
    if ((!o.headless || o.realTime) && !o.dtGiven) {
        Uint64 now = SDL_GetPerformanceCounter();
        dt = std::clamp(static_cast<float>(now - s.last) / static_cast<float>(SDL_GetPerformanceFrequency()), 0.001f,
                        0.1f);
        s.last = now;
    }
    // Must be set before Frame, whose input callback passes it to the replay.
    s.frameDt = dt;
    s.engine->Frame(dt);
    // Headless frames end like windowed ones, so the driver retires
    // the frame's work instead of queueing it without end.
    s.window->Swap();
    if (!o.headless && s.pacer) s.pacer->EndFrame();  // headless runs go as fast as they can
    ++s.done;
#ifdef __EMSCRIPTEN__
    if (s.done == 1) Log::Info("First frame after %.0f ms", emscripten_get_now());
#endif
    // With memoryEvery = 100 and 250 frames this logs after 100 and 200, and Finish adds 250,
    // which is not a multiple.
    if (o.memoryEvery > 0 && s.done % o.memoryEvery == 0) LogMemory(s.done);
    // The first scene of the list is open already: loading it again would make a
    // second copy of everything it keeps across loads.
    if (s.done == 1 && !o.scene.empty() && s.engine->BuildIndexOf(o.scene) > 0) s.engine->LoadScene(o.scene);
    // Checked ahead of the quit conditions, so a failed replay gives status 2 even if the window
    // was closed in the same frame.
    if (s.replayFailed) {
        Log::Error("%s", s.replay->error().c_str());
        s.status = 2;
        return false;
    }
#ifdef __EMSCRIPTEN__
    // A page cannot quit: ending the loop would only freeze the picture.
    if (Application::quitRequested()) {
        Log::Info("Quit is not available in the browser; the game goes on");
        Application::ResetQuit();
    }
#endif
    if (s.quitAfterFrame || s.windowClosed || Application::quitRequested()) return false;
    // Without a frame limit the replay's end is the run's end, but input still waiting in the
    // queue gets further frames first.
    if (s.replay && o.frames < 0 && s.replay->finished() && !Input::HasPendingEvents()) return false;
    return o.frames < 0 || s.done < o.frames;
}

int AppRun::Finish() {
    State& s = *s_;
    if (s.finished) return s.status;
    s.finished = true;
    // Another run may have become the current one since, so only this run's own entry is cleared.
    if (g_current == this) g_current = nullptr;
    if (!s.opened) return s.status;
    const AppOptions& o = s.o;
    if (s.looping) {
        if (o.memoryEvery > 0 && s.done % o.memoryEvery != 0) LogMemory(s.done);
        if (!o.screenshot.empty() && !s.finalShotTaken) {
            // The loop ended where the frame could not tell (or ran no frame): draw once more.
            ui::RenderFrame(*s.renderer, s.batch);
            if (Png::Write(o.screenshot, *s.renderer->ReadPixels()))
                Log::Info("Wrote screenshot %s", o.screenshot.c_str());
        }
        if (!o.dumpScene.empty() && WriteSceneDump(*s.engine, o.dumpScene))
            Log::Info("Wrote scene dump %s", o.dumpScene.c_str());
        // Both callbacks reach into State and the window or renderer, which are about to go, so
        // they are detached first.
        s.engine->render = nullptr;
        s.engine->pollInput = nullptr;
        s.looping = false;
    }
    s.batch = UiBatch();  // its images go before the engine, as they came after it
    s.engine.reset();
    // The engine is gone here: its sources have stopped and its images are released.
    Audio::Close();
    Fonts::Shutdown();
    s.renderer.reset();
    s.window.reset();
    Application::SetOpener(nullptr);
    ResetPlatformState();
    StopServices();
    // The log closes last, so the steps above can still write to it.
    Log::CloseFile();
    return s.status;
}

#ifdef __EMSCRIPTEN__
namespace {
// Owns the run that RunApp allocated. When Step reports the end, the loop is cancelled before the
// run is finished and deleted, so no later callback gets a dangling pointer. The status is only
// logged, as RunApp has no caller left to return it to.
void BrowserFrame(void* arg) {
    auto* run = static_cast<AppRun*>(arg);
    if (run->Step()) return;
    emscripten_cancel_main_loop();
    const int status = run->Finish();
    Log::Info("The game stopped (status %d)", status);
    delete run;
}
}  // namespace
#endif

int RunApp(const AppOptions& o, const std::function<void(Engine&)>& registerScenes) {
    if (o.listScenes) {
        Engine engine;
        registerScenes(engine);
        for (int i = 0; i < engine.SceneCount(); ++i) std::printf("%s\n", engine.SceneNameAt(i).c_str());
        return 0;
    }
#ifdef __EMSCRIPTEN__
    // Held on the heap: main's stack is unwound once the browser owns the loop.
    auto* run = new AppRun(o, registerScenes);
    if (!run->Start()) {
        const int status = run->Finish();
        delete run;
        return status;
    }
    // A rate of 0 ties the loop to the browser's animation frames, and the last argument makes
    // Emscripten leave this function by unwinding the stack.
    emscripten_set_main_loop_arg(BrowserFrame, run, 0, 1);  // does not return
    return 0;
#else
    AppRun run(o, registerScenes);
    // A false Start skips the loop but not Finish, which closes what was opened and returns the
    // status.
    if (run.Start())
        while (run.Step()) {
        }
    return run.Finish();
#endif
}

}  // namespace sandsmash
