// The mode-selection screen's handlers: one per game, plus home. Each requests
// its scene through the loader and then, in the same frame, sends
// ("mode_selection", "mode_selection_finished", "mode_selection_finished").
#pragma once

#include "engine/core/Component.h"
#include "engine/core/StoredKeys.h"

namespace sandsmash {

class ModeSelectionSandBox : public Component {
public:
    void Start() override;  // ("mode_selection", "mode_selection_started", ...)

    void Home();
    void SandBox();
    void PlanetSmash();
    void StackBall();
    void SandboxChallenges();
    // Stores the chosen area under "CityArea" before the load starts.
    void CitySmash(int number);

    static constexpr const char* kCityAreaKey = StoredKeys::kCityArea;
};

}  // namespace sandsmash
