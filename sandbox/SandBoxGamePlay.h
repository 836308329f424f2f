// SandBoxGamePlay: the sandbox screen's restart and home buttons. Reports the
// screen's start once before the first frame and its end right after asking
// the loader for the next scene, all under the screen name "sandball_gameplay":
//   start   ("sandball_gameplay", "sandball_gameplay_started", "sandball_gameplay_started")
//   leave   ("sandball_gameplay", "sandball_gameplay_finished", "sandball_gameplay_finished")
// Restart reloads "FallingSand" (the grid, selection and thickness start over;
// the brush's stored pick counter stays); Home opens the main menu.
#pragma once

#include "engine/core/Component.h"
#include "shell/SceneName.h"

namespace sandsmash {

class SandBoxGamePlay : public Component {
public:
    static constexpr const char* kScreen = "sandball_gameplay";

    void Start() override;
    void Restart();
    void Home();

    const char* TypeName() const override { return "SandBoxGamePlay"; }

private:
    void Leave(SceneName next);
};

}  // namespace sandsmash
