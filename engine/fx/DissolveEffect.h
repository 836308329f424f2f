// Burns an object away: set `dissolve` (or call Trigger) and over `duration`
// seconds its mesh is eaten by noise from many small holes outward, with a
// glowing rim along the cut; when nothing is left the object is deactivated.
//
//   auto* fx = part->AddComponent<fx::DissolveEffect>();
//   fx->edgeColor = Rgba::Hex(0xFF6A00);
//   ...
//   fx->dissolve = true;            // the trigger flag; the effect does the rest
//
// The mesh renderers on the object (and its children) keep sharing their
// material until the burn starts; then each gets its own copy, so one burning
// part never burns the others that share the material. Triggering again while
// burning or once done changes nothing.
#pragma once

#include <memory>
#include <vector>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/render/Mesh.h"

namespace sandsmash::fx {

class DissolveEffect : public Component {
public:
    bool dissolve = false;            // the trigger flag
    float duration = 1.2f;            // seconds from whole to gone
    float amount = 0;                 // 0 whole .. 1 gone (read-only for others)
    Rgba edgeColor = Rgba::Hex(0xFF7A1F);
    float edgeWidth = 0.09f;          // width of the glowing rim, in noise units
    float noiseScale = 1.2f;          // noise repetitions per object unit
    bool deactivateWhenDone = true;

    void Trigger() { dissolve = true; }
    bool burning() const { return started_ && !done_; }
    bool done() const { return done_; }

    void Update() override;

    const char* TypeName() const override { return "DissolveEffect"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Begin();
    void Apply(float shown);

    std::vector<Handle<MeshRenderer>> renderers_;
    std::vector<std::shared_ptr<Material>> copies_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace sandsmash::fx
