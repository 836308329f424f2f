// The "StackBall" scene: camera and light, the persistent score and sound
// services, the ball, the column with the tower builder, the heads-up display
// with its four panels, and the look (backdrop, effects, clips).
#pragma once

#include <memory>
#include <string>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Scene.h"

namespace sandsmash {

class Material;
class ParticleSystem;
class Player;
namespace ui {
class Text;
}

void BuildStackBall(SceneBuild& build);

// Options a test may set before the scene is opened: a tower without deadly parts.
struct StackBallOptions {
    static inline bool noDeadlyParts = false;
};

// Keeps the perspective camera's view on the ball on any screen shape: the
// field of view keeps the tower's width in sight, the downward tilt keeps the
// ball's bounce on screen; the backdrop quad behind everything is sized to the
// view and tinted from the plate colour.
class StackCamera : public Component {
public:
    Handle<GameObject> backdrop;
    std::shared_ptr<Material> plateMat;
    std::shared_ptr<Material> backdropMat;
    void LateUpdate() override;
    const char* TypeName() const override { return "StackCamera"; }

private:
    Rgba lastPlate_{-1, -1, -1, -1};
};

// A label that shows the running score, or the stored best with a prefix.
class ScoreLabel : public Component {
public:
    Handle<ui::Text> text;
    bool best = false;
    std::string prefix;
    void Update() override;
    const char* TypeName() const override { return "ScoreLabel"; }
};

// The ball's extras beside the rules: a burst of its colour when it dies.
class BallEffects : public Component {
public:
    Handle<Player> player;
    Handle<ParticleSystem> burst;
    void Update() override;
    const char* TypeName() const override { return "BallEffects"; }

private:
    bool burst_ = false;
};

}  // namespace sandsmash
