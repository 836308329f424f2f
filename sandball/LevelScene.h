// The scenes of the sand-ball levels:
//   BuildSandBallLoader      "Loader": the persistent Loader, which opens the
//                            level to continue from
//   SandBallLevelScene(i)    the level scene at build index i (2..12), built
//                            from assets/sandball/levels/levelNN.json
//   BuildLevel(def, i)       the same from a level definition (tests)
//
// Element names (replays click by name): "NextButton", "GetRewardButton"
// (five times the coins for a video), "GetReward2Button" (100 coins for a
// video), "ReloadButton", "HomeButton", "ShopButton", "CloseShopButton",
// "SoundButton", and one "<skin>SkinButton" per shop entry. The win and lost
// cards carry their own "HomeButton" (and the lost card a "ReloadButton"); they
// come first in the scene, so a click by name while a card shows reaches the
// card's. The dig area is the object tagged "Player Input"; it ends where the
// top bar ("TopBar") begins.
//
// A level file that cannot be used gives one error line and a scene that
// sends the player back to mode selection.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Scene.h"
#include "engine/physics2d/Physics2D.h"
#include "sandball/LevelData.h"

namespace sandsmash {

class Camera;
class Mesh;
namespace ui {
class RectTransform;
}
class Cutter;
class Finish;
class GameObject;

void BuildSandBallLoader(SceneBuild& build);
SceneBuilder SandBallLevelScene(int buildIndex);
// The same from a given level file (tests).
SceneBuilder SandBallLevelSceneFrom(std::string path, int buildIndex);
void BuildLevel(const LevelDef& def, int buildIndex);

// The "HOLD AND DRAG TO DIG" line shows on the first level, and on the others
// only until the player's first dig of the run.
struct DigTutorial {
    static inline bool dugThisRun = false;
};

// Keeps the level's width in view whatever the screen's shape (perspective
// camera at z = -10 looking at the level's plane), and keeps the top bar's
// controls off the level: where any of them stands over the play columns, the
// camera draws only below the lowest of them (the band above gets the bar's
// background and takes no digging). The scale stays that of the whole screen,
// and on a camera under the follower it draws up to half the band lower, as far
// as the level's top stays in view.
class LevelCamera : public Component {
public:
    float viewWidth = 7;   // world units across at the level's plane
    float minHeight = 13;  // world units high at least (wide screens)
    float playWidth = 6;   // world units across the sand, centred on x = 0
    std::vector<Handle<ui::RectTransform>> hud;  // the top bar's controls
    Handle<ui::RectTransform> bar;               // the band's background
    Handle<ui::RectTransform> digArea;           // the "Player Input" area, kept below the band
    float margin = 16;                           // UI units under the lowest control
    float bandPixels = 0;                        // the band's height, last frame
    float startY = 0;                            // the follower's height at the start
    float topY = 3;                              // the level's top (world y)
    float topMargin = 0.35f;                     // world units kept above it in view
    float lensShift = 0;                         // how far below the follower this camera draws
    void LateUpdate() override;
    const char* TypeName() const override { return "LevelCamera"; }
    void DumpFields(nlohmann::json& out) const override;
};

// Switches on what must wake after the level has laid itself out (the shop
// reshapes every ball, including those obstacle sets bring at the start).
class LevelStarter : public Component {
public:
    std::vector<Handle<GameObject>> wakeAtStart;
    void Start() override;
    const char* TypeName() const override { return "LevelStarter"; }
};

// Shows the lost panel once the cup has decided without reaching the goal.
class LevelWatcher : public Component {
public:
    Handle<Finish> cup;
    float delay = 0.6f;
    void Update() override;
    const char* TypeName() const override { return "LevelWatcher"; }

private:
    float waited_ = 0;
};

// A hint, not a state: once the player has dug, a quiet spell (no digging and
// every active ball at rest for `quietSeconds`) with the goal not reached makes
// the restart button pulse, with a ring around it; a dig or a ball moving again
// stops it. Nothing else changes.
class RestartHint : public Component {
public:
    Handle<Cutter> cutter;
    Handle<Finish> cup;
    Handle<GameObject> glow;  // the ring shown while pulsing
    float quietSeconds = 4;
    float restSpeed = 0.3f;   // world units a second: slower is at rest
    bool pulsing = false;
    void Update() override;
    const char* TypeName() const override { return "RestartHint"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    bool BallsAtRest() const;
    bool dug_ = false;
    float quiet_ = 0;
    float phase_ = 0;
};

// Turns its object about z (a sink's swirl).
class Spin : public Component {
public:
    float speed = -90;
    void Update() override;
    const char* TypeName() const override { return "Spin"; }
};

// The physics shapes drawn over the level as thin lines; key "p" toggles them.
class PhysicsDebugOverlay : public Component {
public:
    bool visible = false;
    float width = 0.025f;
    void Awake() override;
    void LateUpdate() override;
    const char* TypeName() const override { return "PhysicsDebugOverlay"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    std::vector<Physics2DWorld::DebugLine> lines_;
    std::vector<Vec3> vertices_;
    std::vector<Rgba> colors_;
    std::vector<int> triangles_;
    std::shared_ptr<Mesh> mesh_;
};

// The scene of a level file that could not be used: back to mode selection.
class LevelFileError : public Component {
public:
    void Start() override;
    const char* TypeName() const override { return "LevelFileError"; }
};

}  // namespace sandsmash
