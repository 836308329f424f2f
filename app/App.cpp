#include "app/App.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/FramePacer.h"
#include "app/SceneDump.h"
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
#include "engine/services/OsServices.h"
#include "engine/services/Services.h"
#include "engine/services/Settings.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiRender.h"

namespace sandsmash {

namespace {

// The active UI element a replay's "click NAME" aims at: the first active
// object of that name that sits under a canvas.
GameObject* FindUiElement(Engine& engine, const std::string& name) {
    GameObject* found = nullptr;
    engine.ForEachObject([&](GameObject& go) {
        if (found || go.name != name || !go.activeInHierarchy()) return;
        auto* rt = go.GetComponent<ui::RectTransform>();
        if (rt && rt->canvas()) found = &go;
    });
    return found;
}

// Resident and peak resident memory of this process, in KiB (0 where unknown).
void LogMemory(long long frame) {
    long resident = 0, peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmRSS: %ld", &resident);
            std::sscanf(line, "VmHWM: %ld", &peak);
        }
        std::fclose(f);
    }
    Log::Info("Memory after frame %lld: resident %ld KiB, peak %ld KiB", frame, resident, peak);
}

double DisplayRefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

void ResetPlatformState() {
    Input::Reset();
    ui::EventSystem::current().Reset();
    Application::ResetQuit();
    ResetSdlFingers();
}

}  // namespace

int RunApp(const AppOptions& o, const std::function<void(Engine&)>& registerScenes) {
    if (o.listScenes) {
        Engine engine;
        registerScenes(engine);
        for (int i = 0; i < engine.SceneCount(); ++i) std::printf("%s\n", engine.SceneNameAt(i).c_str());
        return 0;
    }
    // A malformed replay stops the run before anything opens.
    std::unique_ptr<ReplayPlayer> replay;
    if (!o.replay.empty()) {
        ReplayScript script;
        std::string error;
        if (!ReplayScript::Load(o.replay, script, error)) {
            Log::Error("%s", error.c_str());
            return 2;
        }
        replay = std::make_unique<ReplayPlayer>(std::move(script));
    }

    std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dataDir) / "logs", ec);
    Log::OpenFile((std::filesystem::path(dataDir) / "logs" / "sandsmash.log").string());
    PreferenceStore::Instance().Open((std::filesystem::path(dataDir) / "prefs.db").string());
    Audio::LoadStoredVolumes();  // the player's music and sound volumes of the last run
    Settings settings = Settings::Load(DefaultConfigDir(), dataDir);
    settings.dataDir = dataDir;
    StartServices(settings);
    if (o.seedGiven) Random::InitState(o.seed);
    ResetPlatformState();

    int status = 0;
    WindowDef def;
    def.width = o.width;
    def.height = o.height;
    def.headless = o.headless;
    std::string error;
    std::unique_ptr<Window> window = Window::Open(def, &error);
    std::unique_ptr<Renderer> renderer;
    if (window) {
        renderer = std::make_unique<Renderer>(window->gles());
        if (!renderer->ok()) status = 1;
    } else {
        status = 1;
    }
    if (status == 0) {
        if (!o.headless) Audio::Open();
        if (o.headless)
            Application::SetOpener([](const std::string& address) {
                Log::Info("Headless run: not opening %s", address.c_str());
                return true;
            });

        Engine engine;
        registerScenes(engine);
        if (engine.SceneCount() == 0) {
            Log::Error("The scene build list is empty");
            status = 1;
        } else if (!o.scene.empty() && engine.BuildIndexOf(o.scene) < 0) {
            std::string names;
            for (int i = 0; i < engine.SceneCount(); ++i) names += (i ? ", " : "") + engine.SceneNameAt(i);
            Log::Error("No scene named '%s' in the build list (%s)", o.scene.c_str(), names.c_str());
            status = 1;
        }

        bool windowClosed = false, replayFailed = false, quitAfterFrame = false;
        float frameDt = o.dt;
        long long done = 0;
        std::vector<std::string> shots, dumps;
        bool finalShotTaken = false;

        if (status == 0) {
            ui::InstallInputAndUi(engine, [&] {
                SdlPumpResult pump;
                PumpSdlEvents(window->sdl(), pump);
                if (pump.quit) windowClosed = true;
                if (pump.resized) window->UpdateScreenSize();
                if (replay && !replay->Step(frameDt, {float(Screen::width()), float(Screen::height())}))
                    replayFailed = true;
            });
            ui::EventSystem::current().hoverEnabled = !o.headless;
            if (replay) {
                replay->onCommand = [&](const ReplayCommand& c, std::string& why) {
                    switch (c.kind) {
                        case ReplayCommand::Kind::Click: {
                            GameObject* go = FindUiElement(engine, c.text);
                            if (!go) {
                                why = "no active UI element named " + c.text;
                                return false;
                            }
                            replay->TapPixels(go->GetComponent<ui::RectTransform>()->ScreenCenter());
                            return true;
                        }
                        case ReplayCommand::Kind::Screenshot: shots.push_back(c.text); return true;
                        case ReplayCommand::Kind::Dump: dumps.push_back(c.text); return true;
                        case ReplayCommand::Kind::Quit: quitAfterFrame = true; return true;
                        default: return false;
                    }
                };
            }
            auto lastFrame = [&] {
                return (o.frames >= 0 && done + 1 >= o.frames) || quitAfterFrame || windowClosed ||
                       replayFailed || Application::quitRequested() ||
                       (replay && o.frames < 0 && replay->finished() && !Input::HasPendingEvents());
            };
            UiBatch batch;
            engine.render = [&] {
                ui::RenderFrame(*renderer, batch);
                for (const std::string& path : shots)
                    if (Png::Write(path, *renderer->ReadPixels())) Log::Info("Wrote screenshot %s", path.c_str());
                shots.clear();
                if (!o.screenshot.empty() && lastFrame() && !finalShotTaken) {
                    finalShotTaken = Png::Write(o.screenshot, *renderer->ReadPixels());
                    if (finalShotTaken) Log::Info("Wrote screenshot %s", o.screenshot.c_str());
                }
            };
            engine.endOfFrame.push_back([&] {
                for (const std::string& path : dumps) WriteSceneDump(engine, path);
                dumps.clear();
            });

            engine.LoadScene(0);
            FramePacer pacer(o.headless ? 0 : DisplayRefreshRate(window->sdl()));
            if (!o.headless) Log::Info("Frame pacing at %.0f Hz", 1.0 / pacer.period());
            Uint64 last = SDL_GetPerformanceCounter();
            while (o.frames < 0 || done < o.frames) {
                float dt = o.dt;
                if ((!o.headless || o.realTime) && !o.dtGiven) {
                    Uint64 now = SDL_GetPerformanceCounter();
                    dt = std::clamp(static_cast<float>(now - last) / static_cast<float>(SDL_GetPerformanceFrequency()),
                                    0.001f, 0.1f);
                    last = now;
                }
                frameDt = dt;
                engine.Frame(dt);
                // Headless frames end like windowed ones, so the driver retires
                // the frame's work instead of queueing it without end.
                window->Swap();
                if (!o.headless) pacer.EndFrame();  // headless runs go as fast as they can
                ++done;
                if (o.memoryEvery > 0 && done % o.memoryEvery == 0) LogMemory(done);
                if (done == 1 && !o.scene.empty()) engine.LoadScene(o.scene);
                if (replayFailed) {
                    Log::Error("%s", replay->error().c_str());
                    status = 2;
                    break;
                }
                if (quitAfterFrame || windowClosed || Application::quitRequested()) break;
                if (replay && o.frames < 0 && replay->finished() && !Input::HasPendingEvents()) break;
            }
            if (o.memoryEvery > 0 && done % o.memoryEvery != 0) LogMemory(done);
            if (!o.screenshot.empty() && !finalShotTaken) {
                // The loop ended where the frame could not tell (or ran no frame): draw once more.
                ui::RenderFrame(*renderer, batch);
                if (Png::Write(o.screenshot, *renderer->ReadPixels())) Log::Info("Wrote screenshot %s", o.screenshot.c_str());
            }
            if (!o.dumpScene.empty() && WriteSceneDump(engine, o.dumpScene))
                Log::Info("Wrote scene dump %s", o.dumpScene.c_str());
            engine.render = nullptr;
            engine.pollInput = nullptr;
        }
    }
    // The engine is gone here: its sources have stopped and its images are released.
    Audio::Close();
    Fonts::Shutdown();
    renderer.reset();
    window.reset();
    Application::SetOpener(nullptr);
    ResetPlatformState();
    StopServices();
    Log::CloseFile();
    return status;
}

}  // namespace sandsmash
