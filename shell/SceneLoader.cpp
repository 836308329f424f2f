#include "shell/SceneLoader.h"

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/services/AdsFacade.h"
#include "engine/ui/Graphic.h"
#include "shell/RemoteConfigManager.h"

namespace sandsmash {

void SceneLoader::Awake() {
    // The first loader stays; a later one neither replaces nor removes it.
    if (!SCENELOADER) {
        SCENELOADER = this;
        KeepAcrossLoads(gameObject());
    }
    AdsFacade::Initialize();
}

void SceneLoader::OnDestroy() {
    if (SCENELOADER.Get() == this) SCENELOADER.Reset();
}

void SceneLoader::Start() { StartRoutine(Opening()); }

void SceneLoader::LateUpdate() {
    GameObject* panel = Loading.Get();
    if (!panel) return;
    auto* group = panel->GetComponent<ui::CanvasGroup>();
    const auto* animator = panel->GetComponent<Animator>();
    if (!group || !animator) return;
    // The fade-out ends before the panel is hidden: a tap meant for the screen
    // showing through it must reach that screen, not the fading panel.
    group->blocksRaycasts = !(animator->currentStateName() == "LoadingOut" && group->alpha < kPassTapsBelowAlpha);
}

Routine SceneLoader::Opening() {
    if (openMainMenuAtStart) LoadNext(SceneName::MainMenu);
    // The percentage belongs to the start-up load alone; a run opened on its own
    // scene has none, so its first load shows no "0%" either.
    else if (ui::Text* label = Perecentage.Get()) label->gameObject()->SetActive(false);
    co_await Wait(kBannerDelaySeconds);
    // Sampled once: a switch turned on later brings no banner in this run.
    if (RemoteConfigManager::IsAdsEnable) AdsFacade::ShowBanner(BannerPosition::TOP, BannerType::Adaptive);
}

void SceneLoader::LoadNext(SceneName name) {
    Time::SetTimeScale(1);
    sceneName = ToString(name);
    StartRoutine(LoadingSequence());
}

void SceneLoader::PlayState(const char* state) {
    if (GameObject* panel = Loading.Get())
        if (auto* animator = panel->GetComponent<Animator>()) animator->Play(state);
}

Routine SceneLoader::LoadingSequence() {
    if (GameObject* screen = LoadingScreen.Get()) screen->SetActive(true);
    PlayState("LoadingIn");
    co_await Wait(kPanelInSeconds);

    if (GameObject* text = textAnimatorPlayer.Get()) text->SetActive(true);
    co_await Wait(kTextSeconds);

    std::shared_ptr<AsyncOperation> load = Engine::Current()->LoadSceneAsync(sceneName);
    // An unknown name gets one error line from the engine and no load; the
    // panel still goes away rather than covering the screen for good.
    for (;;) {
        if (!load || load->isDone) {
            co_await Wait(kHoldSeconds);
            break;
        }
        if (ui::Text* label = Perecentage.Get())
            label->text = std::to_string(static_cast<int>(load->progress * 100.0f)) + "%";
        co_await NextFrame();
    }

    if (GameObject* text = textAnimatorPlayer.Get()) text->SetActive(false);
    PlayState("LoadingOut");
    if (ui::Text* label = Perecentage.Get()) label->gameObject()->SetActive(false);
    co_await Wait(kPanelOutSeconds);

    if (GameObject* screen = LoadingScreen.Get()) screen->SetActive(false);
}

}  // namespace sandsmash
