/*
 * Sends every button through one helper, so a scene change and its "finished" event stay paired; a
 * new button should use Leave too.
 */
#include "shell/ModeSelectionSandBox.h"

#include "engine/core/PreferenceStore.h"
#include "shell/AnalyticsManager.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

namespace {
void Leave(SceneName scene) {
    SceneLoader::SCENELOADER->LoadNext(scene);
    AnalyticsManager::Event("mode_selection", "mode_selection_finished", "mode_selection_finished");
}
}  // namespace

void ModeSelectionSandBox::Start() {
    AnalyticsManager::Event("mode_selection", "mode_selection_started", "mode_selection_started");
}

void ModeSelectionSandBox::Home() { Leave(SceneName::MainMenu); }
void ModeSelectionSandBox::SandBox() { Leave(SceneName::FallingSand); }
void ModeSelectionSandBox::PlanetSmash() { Leave(SceneName::CharacterSelectionKosmarSmash); }
void ModeSelectionSandBox::StackBall() { Leave(SceneName::StackBall); }
// Loader is the scene the game catalogue lists as SAND BALL.
void ModeSelectionSandBox::SandboxChallenges() { Leave(SceneName::Loader); }

// The number is an index into CityAreaNames(), 1 being HARBOR, and is stored unchecked, so callers
// must keep it within that list.
void ModeSelectionSandBox::CitySmash(int number) {
    Prefs().SetInt(kCityAreaKey, number);
    Leave(SceneName::CitySmash);
}

}  // namespace sandsmash
