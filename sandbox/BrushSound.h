// BrushSound: a soft sound while the brush paints, one per material group
// (grains, liquids, solids, gases, fire, corruption, the eraser), at most one
// every `minInterval` seconds and only while the stroke moves or starts, so a
// finger held still is quiet. The clips are synthesised once in code.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class AudioClip;
class AudioSource;
class DrawParticles;
class ParticleObject;

enum class PaintGroup { Grain, Liquid, Solid, Gas, Fire, Corruption, Erase };
constexpr int kPaintGroupCount = 7;

// The group of a material by its asset name (Solid for names it does not know).
PaintGroup PaintGroupOf(const ParticleObject* material);
// The shared clip of a group (the same samples every run).
std::shared_ptr<AudioClip> PaintClip(PaintGroup group);

class BrushSound : public Component {
public:
    Handle<DrawParticles> brush;
    Handle<AudioSource> source;
    float minInterval = 0.12f;  // seconds between two paint sounds
    float volume = 0.3f;        // the one-shots' scale: under the game's other sounds

    void LateUpdate() override;
    int played() const { return played_; }

    const char* TypeName() const override { return "BrushSound"; }

private:
    float sinceLast_ = 1e9f;
    int played_ = 0;
};

}  // namespace sandsmash
