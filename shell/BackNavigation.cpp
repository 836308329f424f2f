#include "shell/BackNavigation.h"

#include <string_view>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/services/Ads.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "shell/SceneLoader.h"
#include "shell/SceneName.h"

namespace sandsmash {

namespace {

// The program can quit where it owns its window; a page can only be left.
#ifdef __EMSCRIPTEN__
constexpr bool kCanQuit = false;
#else
constexpr bool kCanQuit = true;
#endif

bool IsCloseButtonName(std::string_view name) {
    return name.size() >= 11 && name.starts_with("Close") && name.ends_with("Button");
}

bool Pressable(const ui::Button& b) { return b.isActiveAndEnabled() && b.IsInteractable(); }

void Visit(GameObject& go, const std::function<void(GameObject&)>& f) {
    f(go);
    for (const auto& child : go.children()) Visit(*child, f);
}

// Objects of the screen on show (not the loader's panel or the ads overlay, which persist).
void ForEachOnScreen(Engine& e, const std::function<void(GameObject&)>& f) {
    for (const auto& root : e.activeScene().roots()) Visit(*root, f);
}

// The close button of the open panel drawn on top: the highest canvas, then the latest made.
ui::Button* OpenPanelCloseButton(Engine& e) {
    ui::Button* best = nullptr;
    int bestOrder = 0;
    ForEachOnScreen(e, [&](GameObject& go) {
        if (!IsCloseButtonName(go.name) || !go.activeInHierarchy()) return;
        auto* b = go.GetComponent<ui::Button>();
        if (!b || !Pressable(*b)) return;
        auto* rect = go.GetComponent<ui::RectTransform>();
        ui::Canvas* canvas = rect ? rect->canvas() : nullptr;
        const int order = canvas ? canvas->sortingOrder : 0;
        if (!best || order >= bestOrder) {
            best = b;
            bestOrder = order;
        }
    });
    return best;
}

// The screen's way home: an active button first, then one in a closed menu.
ui::Button* HomeButton(Engine& e) {
    for (bool activeOnly : {true, false})
        for (const char* name : {"HomeButton", "BackButton"}) {
            ui::Button* found = nullptr;
            ForEachOnScreen(e, [&](GameObject& go) {
                if (found || go.name != name || (activeOnly && !go.activeInHierarchy())) return;
                auto* b = go.GetComponent<ui::Button>();
                if (b && b->enabled() && b->interactable) found = b;
            });
            if (found) return found;
        }
    return nullptr;
}

bool LoadingPanelUp() {
    SceneLoader* loader = SceneLoader::SCENELOADER.Get();
    GameObject* panel = loader ? loader->LoadingScreen.Get() : nullptr;
    return panel && panel->activeSelf();
}

}  // namespace

void BackNavigation::Awake() {
    instance = this;
    KeepAcrossLoads(gameObject());
}

void BackNavigation::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

void BackNavigation::Update() {
    // The keys count while an ad holds the game's input: back closes the ad.
    Input::UiReadScope realInput;
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Back)) Back();
}

bool BackNavigation::MainMenuShowing() {
    Engine* e = Engine::Current();
    return e && e->activeScene().name == ToString(SceneName::MainMenu) && !LoadingPanelUp();
}

bool BackNavigation::Back() {
    Engine* e = Engine::Current();
    if (!e) return false;
    ads::HouseAdsNetwork& net = ads::HouseAdsNetwork::Instance();
    if (net.IsShowingFullScreen()) {
        net.CloseShowing();  // refused while the ad may not be closed yet
        return true;
    }
    if (LoadingPanelUp()) return true;  // the screen is already changing
    if (ui::Button* close = OpenPanelCloseButton(*e)) {
        close->onClick.Invoke();
        return true;
    }
    if (e->activeScene().name == ToString(SceneName::MainMenu)) {
        if (!kCanQuit) return false;
        QuitConfirm* quit = e->FindObjectOfType<QuitConfirm>(true);  // on its panel, hidden until asked
        if (!quit) return false;
        quit->Open();
        return true;
    }
    if (ui::Button* home = HomeButton(*e)) {
        home->onClick.Invoke();
        return true;
    }
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) {
        loader->LoadNext(SceneName::ModeSelection);
        return true;
    }
    return false;
}

void QuitConfirm::Open() {
    if (GameObject* p = panel.Get()) p->SetActive(true);
    if (Animator* a = openAnimator.Get()) a->Play("Open");
}

void QuitConfirm::CloseQuitPanel() {
    if (GameObject* p = panel.Get()) p->SetActive(false);
}

bool QuitConfirm::isOpen() const {
    GameObject* p = panel.Get();
    return p && p->activeInHierarchy();
}

}  // namespace sandsmash
