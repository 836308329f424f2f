// The sandbox's simulation component: a ParticleWorld with the engine's hooks.
// Set-up takes the materials from the live registry (ParticleManager), draws
// from the engine's shared random source, shows the image as a sprite and
// scales its object; every frame it turns frame time into steps with the
// registry's step times.
#include "sandsim/ParticleLogic.h"

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "sandsim/ParticleManager.h"

namespace sandsmash {

void ParticleLogic::Start() { Setup(); }

bool ParticleLogic::Setup() {
    if (setUp_) return runnable_;
    worldName = name();
    UseEngineRandom();
    ParticleManager* registry = ParticleManager::instance.Get();
    if (!registry)
        Log::Error("%s found no ParticleManager; the simulation has no materials.", name().c_str());
    particleObjects = registry ? registry->particleObjects : std::vector<ParticleObject*>{};
    airParticleObject = registry ? registry->airParticleObject : nullptr;
    if (!ParticleWorld::Setup()) SetEnabled(false);

    // 6. A sprite of the whole image, centred.
    ShowImage();

    // 7. The grid covers the object's scale in world units whatever its resolution.
    Vec3 s = transform().localScale;
    transform().localScale = {s.x / ((1 / pixelsPerUnit) * simWidth),
                              s.y / ((1 / pixelsPerUnit) * simHeight), 0};
    return runnable_;
}


void ParticleLogic::ShowImage() {
    SpriteRenderer* renderer = spriteRenderer.Get();
    if (!renderer) renderer = GetComponent<SpriteRenderer>();
    if (renderer) {
        renderer->sprite = Sprite::Create(texture, RectF{0, 0, float(simWidth), float(simHeight)},
                                          Vec2{0.5f, 0.5f}, pixelsPerUnit);
        spriteRenderer = renderer;
    }
}

bool ParticleLogic::Resize(int width, int height, bool keepCells) {
    if (!setUp_) {
        simWidth = width;
        simHeight = height;
        return Setup();
    }
    const bool ok = keepCells ? ResizeKeepingCells(width, height) : Reset(width, height);
    if (texture) texture->name = name();
    ShowImage();
    SetEnabled(ok);
    return ok;
}

void ParticleLogic::Update() {
    ParticleManager* registry = ParticleManager::instance.Get();
    const float min = registry ? registry->minParticleStepTime : 0.02f;
    const float max = registry ? registry->maxParticleStepTime : 0.33f;
    // The registry's air material is read afresh, as the step did when it asked the registry.
    if (registry) airParticleObject = registry->airParticleObject;
    Advance(Time::deltaTime(), min, max);
}

void ParticleLogic::DumpFields(nlohmann::json& out) const {
    out["simWidth"] = simWidth;
    out["simHeight"] = simHeight;
    out["chunkWidth"] = chunkWidth;
    out["chunkHeight"] = chunkHeight;
    out["chunkDebug"] = chunkDebug;
    out["materials"] = particleObjects.size();
    out["steps"] = stepCount();
}

}  // namespace sandsmash
