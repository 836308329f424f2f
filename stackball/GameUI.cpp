/*
 * Keeps the stack-ball HUD in step with the ball by polling the player's state each frame instead
 * of waiting for events. Awake finds the player and takes the ball's colour for the bar and
 * badges, and Start fills in the level numbers. Update then turns a tap in Prepare into Playing
 * and brings up the finish or game-over card when the player reaches that state. Retry and Home
 * leave the scene through the loader, or through the engine directly when there is none.
 * CameraFollow separately lowers the camera after the ball until the platform is near.
 */
#include "stackball/GameUI.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Mesh.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "shell/AnalyticsManager.h"
#include "shell/SceneLoader.h"
#include "stackball/LevelSpawner.h"
#include "stackball/Player.h"
#include "stackball/ScoreManager.h"

namespace sandsmash {

namespace {
constexpr const char* kScreen = "stackball_gameplay";

// Show runs on every frame of the finish and game-over states, so an object already in the wanted
// state is left alone. An empty handle is skipped.
void SetActive(const Handle<GameObject>& h, bool on) {
    if (GameObject* go = h.Get(); go && go->activeSelf() != on) go->SetActive(on);
}

// Called per frame too, so the text is written only when it differs.
void SetText(const Handle<ui::Text>& h, const std::string& text) {
    if (ui::Text* t = h.Get(); t && t->text != text) t->text = text;
}

// The toggle's picture: its icon child when it has one, else its own image.
ui::Image* ToggleImage(ui::Button* b) {
    if (!b) return nullptr;
    if (GameObject* icon = b->gameObject()->FindChild("Icon"))
        if (auto* img = icon->GetComponent<ui::Image>()) return img;
    return b->GetComponent<ui::Image>();
}
}  // namespace

void GameUI::Awake() {
    Player* p = Engine::Current()->FindObjectOfType<Player>();
    player = p;
    if (p && !p->gameObject()->children().empty())
        if (auto* mr = p->gameObject()->children().front()->GetComponent<MeshRenderer>()) playerMat = mr->material;
    // The colour is copied once, so the images keep what the material held at this moment. Without
    // a material they turn white.
    Rgba c = playerMat ? playerMat->color : Rgba::White();
    if (ui::Image* bar = levelSlider.Get()) {
        if (GameObject* parent = bar->gameObject()->parent())
            if (auto* bg = parent->GetComponent<ui::Image>()) bg->color = Tower::PlusGrey(c);
        bar->color = c;
    }
    if (ui::Image* img = currentLevetImg.Get()) img->color = c;
    if (ui::Image* img = nextLevelImg.Get()) img->color = c;
    // The sound manager is looked up at each click instead of captured, so the listener holds no
    // pointer that could outlive it.
    if (ui::Button* b = soundBtn.Get())
        b->onClick.AddListener([] {
            if (SoundManagerStack* s = SoundManagerStack::instance.Get()) s->SoundOnOff();
        });
}

// The level is read here and not in Awake because LevelSpawner loads it from the store in its own
// Awake. Without a spawner the badges read 1 and 2.
void GameUI::Start() {
    int level = 1;
    if (LevelSpawner* spawner = Engine::Current()->FindObjectOfType<LevelSpawner>()) level = spawner->level;
    SetText(currentLevelText, std::to_string(level));
    SetText(nextLevelText, std::to_string(level + 1));
    AnalyticsManager::Event(kScreen, "stackball_gameplay_started", "stackball_gameplay_started");
}

void GameUI::Show(bool home, bool inGame, bool finish, bool gameOver) {
    SetActive(homeUI, home);
    SetActive(inGameUI, inGame);
    SetActive(finishUI, finish);
    SetActive(gameOverUI, gameOver);
}

void GameUI::Update() {
    Player* p = player.Get();
    if (!p) return;
    if (p->playerState == PlayerState::Prepare) {
        SoundManagerStack* s = SoundManagerStack::instance.Get();
        // With no sound manager the icon shows the off picture.
        bool on = s && s->sound;
        if (ui::Image* img = ToggleImage(soundBtn.Get())) {
            const auto& want = on ? soundOnSpr : soundOffSpr;
            if (img->sprite != want) img->sprite = want;
        }
    }
    // The button test comes first, so the UI raycast in IgnoreUI runs only on the frame of a
    // press. This is where the run starts: Player drives the ball only in Playing.
    if (Input::GetMouseButtonDown(0) && !IgnoreUI() && p->playerState == PlayerState::Prepare) {
        p->playerState = PlayerState::Playing;
        Show(false, true, false, false);
    }
    if (p->playerState == PlayerState::Finish) {
        Show(false, false, true, false);
        int level = 1;
        // The handle is refilled only while it is empty, which spares a scene search on each frame
        // of the card.
        if (!spawner_.Get()) spawner_ = Engine::Current()->FindObjectOfType<LevelSpawner>();
        // The spawner's own level stays at the finished one although the stored level has already
        // moved on: after level 7 the store holds 8 and the card says "Level 7".
        if (LevelSpawner* spawner = spawner_.Get()) level = spawner->level;
        SetText(finishLevelText, "Level " + std::to_string(level));
    }
    if (p->playerState == PlayerState::Died) {
        Show(false, false, false, true);
        ScoreManager* score = ScoreManager::instance.Get();
        SetText(gameOverScoreText, std::to_string(score ? score->score : 0));
        SetText(gameOverBestText, std::to_string(ScoreManager::Best()));
        // Any tap retries, except one on a button (home on the card).
        if (Input::GetMouseButtonDown(0) && !IgnoreUI()) Retry();
    }
}

void GameUI::Retry() {
    // One retry per death: taps under the loading panel neither load again nor count again.
    if (retryAsked_) return;
    retryAsked_ = true;
    if (ScoreManager* score = ScoreManager::instance.Get()) score->ResetScore();
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get())
        loader->LoadNext(SceneName::StackBall);
    else
        Engine::Current()->LoadSceneAsync(ToString(SceneName::StackBall));
    AnalyticsManager::Event(kScreen, "stackball_gameplay_finished", "stackball_gameplay_finished");
}

// True when the pointer is over at least one UI object without an Ignore component. The whole hit
// list is checked, so a button beneath an Ignore overlay still blocks the tap. No hits means the
// tap belongs to the game.
bool GameUI::IgnoreUI() {
    ui::PointerEventData data;
    data.position = Input::mousePosition();
    std::vector<ui::RaycastResult> hits;
    ui::EventSystem::current().RaycastAll(data, hits);
    for (const auto& hit : hits)
        if (hit.gameObject && !hit.gameObject->GetComponent<Ignore>()) return true;
    return false;
}

void GameUI::Settings() {
    btns = !btns;
    SetActive(allbtns, btns);
}

// Home leads to the main menu, as stack ball's rules fix it (only sand ball's is left open).
void GameUI::Home() {
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get())
        loader->LoadNext(SceneName::MainMenu);
    else
        Engine::Current()->LoadSceneAsync(ToString(SceneName::MainMenu));
    AnalyticsManager::Event(kScreen, "stackball_gameplay_finished", "stackball_gameplay_finished");
}

void GameUI::LevelSliderFill(float fillAmount) {
    if (ui::Image* bar = levelSlider.Get()) bar->fillAmount = fillAmount;
}

void GameUI::DumpFields(nlohmann::json& out) const { out["btns"] = btns; }

void CameraFollow::Awake() {
    if (Player* p = Engine::Current()->FindObjectOfType<Player>()) player = p->gameObject();
}

void CameraFollow::Update() {
    // LevelSpawner creates the platform at run time, so it is searched for by its clone name until
    // found and then kept in the handle.
    if (!win.Get())
        if (GameObject* w = Engine::Current()->Find("win(Clone)")) win = w;
    GameObject* ball = player.Get();
    GameObject* platform = win.Get();
    if (!ball || !platform) return;
    Vec3 c = transform().position();
    float ballY = ball->transform.position().y;
    // The height follows the ball only downward, so a bounce does not lift the camera. It stops
    // 4.5 units above the platform: with the level 1 platform at -8.01, following ends once the
    // camera is at -3.51 or lower.
    if (c.y > ballY && c.y > platform->transform.position().y + 4.5f) camFollow = {c.x, ballY, c.z};
    transform().SetPosition({c.x, camFollow.y, -5});
}

}  // namespace sandsmash
