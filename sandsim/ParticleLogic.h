// ParticleLogic, the sandbox's simulation component: one falling-sand world
// (ParticleWorld, a plain object that also runs without an engine) with the
// engine's hooks. Before the first frame Setup takes the registry's materials
// (ParticleManager must be live), builds the world drawing from the engine's
// shared random source, shows its image as a sprite of `pixelsPerUnit` and
// scales the object so the grid covers its scale in world units. Every frame
// Update turns frame time into 20 ms steps (the registry's step times). A grid
// that cannot be stepped disables the component (it stays paintable).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/render/SpriteRenderer.h"
#include "sandsim/ParticleWorld.h"

namespace sandsmash {

class ParticleLogic : public Component, public ParticleWorld {
public:
    float pixelsPerUnit = 100;
    Handle<SpriteRenderer> spriteRenderer;  // when empty, one on the same object is used

    void Start() override;   // runs Setup once
    void Update() override;  // the per-frame timing

    // Builds the world from the registry, the sprite and the scale. Runs once;
    // later calls do nothing. Tests and tools may call it before the first frame.
    bool Setup() override;

    // A new empty world of width x height cells at the same cell size on
    // screen (the object's scale stays; the sprite shows the new image).
    // Enables or disables the component as the new size allows. With
    // `keepCells` the cells stay (ParticleWorld::ResizeKeepingCells).
    bool Resize(int width, int height, bool keepCells = false);

    void DumpFields(nlohmann::json& out) const override;

private:
    void ShowImage();
};

}  // namespace sandsmash
