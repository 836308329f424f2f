/*
 * Drives a burn from the trigger flag to deactivation. The first Update that sees the flag gives
 * the renderers their own materials, then each Update advances the amount and writes it to those
 * copies until it reaches 1.
 */
#include "engine/fx/DissolveEffect.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/fx/DissolveNoise.h"

namespace sandsmash::fx {

// Edge and noise settings are copied once here, so changing them during a burn has no effect on
// it.
void DissolveEffect::Begin() {
    started_ = true;
    amount = 0;
    renderers_.clear();
    copies_.clear();
    for (MeshRenderer* mr : gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
        std::shared_ptr<Material> copy = mr->material ? mr->material->Clone() : Material::Create(Rgba::White());
        copy->dissolveNoise = SharedDissolveNoise();
        copy->dissolveEdgeColor = edgeColor;
        copy->dissolveEdgeWidth = edgeWidth;
        copy->dissolveNoiseScale = noiseScale;
        mr->material = copy;
        renderers_.push_back(mr);
        copies_.push_back(std::move(copy));
    }
}

void DissolveEffect::Apply(float shown) {
    // Never exactly 0 while burning: 0 means "not dissolving" to the renderer.
    const float a = std::max(shown, 1e-4f);
    for (auto& m : copies_) m->dissolveAmount = a;
}

void DissolveEffect::Update() {
    if (!dissolve || done_) return;
    if (!started_) Begin();
    // A zero or negative duration finishes the burn in this same Update.
    amount = duration > 0 ? std::min(1.0f, amount + Time::deltaTime() / duration) : 1.0f;
    // Quick start, slower finish: the holes open fast, the last embers linger.
    const float eased = 1 - (1 - amount) * (1 - amount);
    // At half the duration, amount 0.5 is shown as 1 - 0.5 * 0.5 = 0.75.
    Apply(eased);
    if (amount >= 1) {
        done_ = true;
        if (deactivateWhenDone) gameObject()->SetActive(false);
    }
}

void DissolveEffect::DumpFields(nlohmann::json& out) const {
    out["dissolve"] = dissolve;
    out["amount"] = amount;
    out["done"] = done_;
}

}  // namespace sandsmash::fx
