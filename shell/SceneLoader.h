// The one loader every screen change goes through. It lives in the entry scene,
// survives every scene load, initialises the ads facade when created, opens
// the main menu once before the first frame and, four seconds later, shows the
// top banner if RemoteConfigManager::IsAdsEnable is still on.
//
//   SceneLoader::SCENELOADER->LoadNext(SceneName::StackBall);   // returns at once
//
// LoadNext sets the time scale to 1 and plays the loading sequence: panel in
// ("LoadingIn", 1 s), animated text (3 s), the asynchronous load of the scene
// named like the value with the "NN%" label, a 0.5 s hold, panel out
// ("LoadingOut", 1 s; the label is hidden from then on), panel hidden. Going
// out, the panel lets taps through to the screen under it once it is more
// see-through than not (its group's alpha under kPassTapsBelowAlpha); coming in
// and holding it takes them all. The
// current scene keeps running under the panel for at least four seconds. Calls
// during a sequence start another one beside it; a sequence that has not
// started its load yet loads the scene requested last. The panel objects are
// children of the loader's object, so they survive the scenes they cover.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "shell/SceneName.h"

namespace sandsmash {

namespace ui {
class Text;
}

class SceneLoader : public Component {
public:
    static inline Handle<SceneLoader> SCENELOADER;

    Handle<GameObject> LoadingScreen;       // full-screen panel, active only while loading
    Handle<GameObject> Loading;             // carries the Animator with "LoadingIn" / "LoadingOut"
    Handle<ui::Text> Perecentage;           // "NN%"
    Handle<GameObject> textAnimatorPlayer;  // the animated text of the middle of the sequence
    std::string sceneName;                  // requested last; read when a load starts

    // Cleared by the program's --scene flag, which opens its scene directly: the
    // opening routine then leaves that scene in place (the banner still follows).
    static inline bool openMainMenuAtStart = true;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void LateUpdate() override;
    void LoadNext(SceneName sceneName);

    static constexpr double kPanelInSeconds = 1.0;
    static constexpr double kTextSeconds = 3.0;
    static constexpr double kHoldSeconds = 0.5;
    static constexpr double kPanelOutSeconds = 1.0;
    static constexpr double kBannerDelaySeconds = 4.0;
    static constexpr float kPassTapsBelowAlpha = 0.5f;

private:
    Routine Opening();
    Routine LoadingSequence();
    void PlayState(const char* state);
};

}  // namespace sandsmash
