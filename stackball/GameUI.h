// The stack-ball heads-up display: four panels that follow the ball's state
// (home, in game, finished, game over), the start tap, the level badges and
// progress bar, the settings panel with the sound toggle and home. Also the
// camera that follows the ball down, and the marker for UI elements that must
// not block the start tap.
#pragma once

#include <memory>
#include <string>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class LevelSpawner;
class Material;
class Player;
struct Sprite;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui

class Ignore : public Component {
public:
    const char* TypeName() const override { return "Ignore"; }
};

class GameUI : public Component {
public:
    Handle<GameObject> homeUI, inGameUI, finishUI, gameOverUI;
    Handle<GameObject> allbtns;
    bool btns = false;
    Handle<ui::Button> soundBtn;
    std::shared_ptr<Sprite> soundOnSpr, soundOffSpr;
    Handle<ui::Image> levelSlider;
    Handle<ui::Image> currentLevetImg, nextLevelImg;
    Handle<ui::Text> currentLevelText, nextLevelText, finishLevelText, gameOverScoreText, gameOverBestText;
    std::shared_ptr<Material> playerMat;
    Handle<Player> player;

    void Awake() override;
    void Start() override;
    void Update() override;
    bool IgnoreUI();
    void Settings();
    void Home();
    void Retry();  // after a death: the same level from a score of 0
    void LevelSliderFill(float fillAmount);

    const char* TypeName() const override { return "GameUI"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Show(bool home, bool inGame, bool finish, bool gameOver);
    Handle<LevelSpawner> spawner_;
    bool retryAsked_ = false;
};

class CameraFollow : public Component {
public:
    Vec3 camFollow;
    Handle<GameObject> player;
    Handle<GameObject> win;

    void Awake() override;
    void Update() override;
    const char* TypeName() const override { return "CameraFollow"; }
};

}  // namespace sandsmash
