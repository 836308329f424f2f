// The one back action of every screen: Escape, the phone's back key and the
// browser's back gesture all come here. In order:
//   - a full-screen ad is up: close it, where its close button would;
//   - a scene change is under way (the loading panel): nothing more;
//   - a panel is open: its close button (an active button named "Close...Button");
//   - the main menu: ask before quitting (QuitConfirm's panel), or, where the
//     program cannot quit (a browser page), report that nothing is left to go
//     back to;
//   - any other screen: its home, as its "HomeButton" (or "BackButton") does it,
//     even where that button sits in a closed menu; a screen without one goes
//     to mode selection.
// The component lives on a persistent object of the entry scene and reads the
// two keys once per frame, also while an ad holds the game's input.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class BackNavigation : public Component {
public:
    static inline Handle<BackNavigation> instance;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // Performs the back action; false when there was nothing to go back to
    // (the main menu with nothing open, where the program cannot quit).
    static bool Back();
    // The main menu is the screen on show and no scene change is under way.
    static bool MainMenuShowing();
};

// The main menu's quit question: a small panel with "ExitGameButton" (quits)
// and "CloseQuitPanelButton" (stays).
class QuitConfirm : public Component {
public:
    Handle<GameObject> panel;
    Handle<Animator> openAnimator;  // plays "Open" when the panel comes up

    void Open();
    void CloseQuitPanel();
    bool isOpen() const;
};

}  // namespace sandsmash
