/*
 * Ages its object each frame and removes it at the time limit or once the condition holds, which
 * is tested first.
 */
#include "gamekit/TimedHint.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace sandsmash::kit {

void TimedHint::Update() {
    bool gone = goneWhen && goneWhen();
    if (!gone) {
        age_ += Time::deltaTime();
        gone = seconds > 0 && age_ >= seconds;
    }
    if (!gone) return;
    if (destroy)
        Destroy(gameObject());
    else
        gameObject()->SetActive(false);
}

}  // namespace sandsmash::kit
