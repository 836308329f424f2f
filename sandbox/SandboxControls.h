// Small components around the sandbox screen (the restart and home buttons
// are SandBoxGamePlay.h):
//   GetActiveParticle switches its object off TimetoDisable seconds after each
//                     activation (effects and notices that vanish by themselves).
//   SandboxChallenges single-instance holder of one picture.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Routine.h"
#include "engine/render/Image.h"

namespace sandsmash {

class GetActiveParticle : public Component {
public:
    float TimetoDisable = 4;

    void OnEnable() override;

    const char* TypeName() const override { return "GetActiveParticle"; }

private:
    Routine DisableAfterDelay();
};

class SandboxChallenges : public Component {
public:
    static inline Handle<SandboxChallenges> Instance;
    std::shared_ptr<Sprite> Brick;  // scene data; nothing reads it

    void Awake() override;
    void OnDestroy() override;

    const char* TypeName() const override { return "SandboxChallenges"; }
};

}  // namespace sandsmash
