#pragma once
// A hint (or any short-lived object) that shows, then goes by itself: after a time,
// or as soon as a condition the game passes in holds, whichever comes first.

#include <functional>

#include "engine/core/Component.h"

namespace sandsmash::kit {

class TimedHint : public Component {
public:
    // Seconds of game time it stays (0: no time limit).
    float seconds = 0;
    // Checked every frame; once it returns true the hint goes (empty: time only).
    std::function<bool()> goneWhen;
    // Going destroys the object instead of switching it off: for one-off objects
    // that nothing shows again.
    bool destroy = false;

    void Update() override;
    const char* TypeName() const override { return "TimedHint"; }

private:
    float age_ = 0;
};

}  // namespace sandsmash::kit
