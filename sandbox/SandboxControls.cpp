#include "sandbox/SandboxControls.h"

#include "engine/core/GameObject.h"

namespace sandsmash {

void GetActiveParticle::OnEnable() {
    // Deactivation ends the routine, so each activation gets a fresh full wait.
    StartRoutine(DisableAfterDelay());
}

Routine GetActiveParticle::DisableAfterDelay() {
    co_await Wait(TimetoDisable);
    gameObject()->SetActive(false);
}

void SandboxChallenges::Awake() {
    if (!Instance) Instance = this;
}

void SandboxChallenges::OnDestroy() {
    // Also when the engine goes: a handle must not outlive it into the next one.
    if (Instance.Get() == this) Instance.Reset();
}

}  // namespace sandsmash
