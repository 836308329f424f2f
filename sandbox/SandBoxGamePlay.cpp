/*
 * Sends the sandbox screen's analytics and turns both buttons into a scene change through one
 * shared exit path, which prefers the running scene loader and falls back to the engine.
 */
#include "sandbox/SandBoxGamePlay.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "shell/AnalyticsManager.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

void SandBoxGamePlay::Start() {
    AnalyticsManager::Event(kScreen, "sandball_gameplay_started", "sandball_gameplay_started");
}

void SandBoxGamePlay::Restart() { Leave(SceneName::FallingSand); }

void SandBoxGamePlay::Home() { Leave(SceneName::MainMenu); }

void SandBoxGamePlay::Leave(SceneName next) {
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) {
        loader->LoadNext(next);
    } else if (Engine* engine = Engine::Current()) {
        // Opened without the entry scene (a test or --scene run): load directly.
        Log::Warning("SandBoxGamePlay: no scene loader is running; loading %s directly", ToString(next));
        engine->LoadSceneAsync(ToString(next));
    }
    // Sent whichever branch ran, even when neither a loader nor an engine existed and no scene was
    // requested.
    AnalyticsManager::Event(kScreen, "sandball_gameplay_finished", "sandball_gameplay_finished");
}

}  // namespace sandsmash
