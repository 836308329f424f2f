#include "sandball/GameManager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "engine/core/Time.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/RewardedOffer.h"
#include "sandball/Balls.h"
#include "shell/InterstitialAdController.h"
#include "shell/Logo.h"
#include "shell/RemoteConfigManager.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

// ---------------------------------------------------------------- wallet

void Wallet::SetMoney(int value) {
    money = value;
    // The new amount is announced here but not stored; Save is what writes it to the preferences.
    GameManager::OnMoneyChange.Invoke(value);
}

// Despite its name this spends: 150 with a price of 100 returns true and leaves 50. Too little
// money returns false and changes nothing.
bool Wallet::CanBuy(int price) {
    if (money < price) return false;
    SetMoney(money - price);
    return true;
}

void Wallet::Initialize() {
    // A level won before the game closed on its card: its coins are paid now, once.
    if (const int unpaid = Prefs().GetInt(StoredKeys::kUnpaidCoins, 0); unpaid > 0)
        Prefs().WriteTogether([&] {
            Prefs().SetInt(StoredKeys::kMoney, Prefs().GetInt(StoredKeys::kMoney, 0) + unpaid);
            Prefs().SetInt(StoredKeys::kUnpaidCoins, 0);
        });
    SetMoney(Prefs().GetInt(StoredKeys::kMoney, 0));
}

void Wallet::Save() const { Prefs().SetInt(StoredKeys::kMoney, money); }

void Wallet::Award(int amount) {
    // Stored before it is shown: a kill after the payout keeps it.
    Prefs().SetInt(StoredKeys::kMoney, money + amount);
    SetMoney(money + amount);
}

// ---------------------------------------------------------------- game manager

int GameManager::GoalFor(int balls) { return static_cast<int>(static_cast<float>(balls) * 0.8f); }

void GameManager::Awake() {
    SingleInstance::Awake();
    InitializeGame();
}

void GameManager::OnDestroy() {
    SingleInstance::OnDestroy();
    wallet.Save();
}

void GameManager::InitializeGame() {
    if (level >= kEndlessIndex) level = Prefs().GetInt(StoredKeys::kLastLevel, kEndlessIndex);
    GameObject::Create("Logo Controller")->AddComponent<Logo>();
    if (!Loader::instance.Get()) GameObject::Create("Loader")->AddComponent<Loader>();
    wallet.Initialize();
    if (autoBalls) CalculatGoal();
    Invoke("CalculatGoal", 0.5f, [this] { CalculatGoal(); });
    collectedAmount = 0;
}

void GameManager::CalculatGoal() {
    // Four fifths of the balls, rounded down: 12 balls give 9.6, so the goal is 9, and a single
    // ball gives 0.
    levelGoal = GoalFor(static_cast<int>(Engine::Current()->FindObjectsOfType<Ball>().size()));
}

void GameManager::PlayerWon(int collected) {
    if (won || lost) return;
    won = true;
    OnWin.Invoke(collected);
    collectedAmount = collected;
    // The coins are kept with the progress until the card pays them, so closing the game there loses none.
    Prefs().WriteTogether([&] {
        Prefs().SetInt(StoredKeys::kLastLevel, Prefs().GetInt(StoredKeys::kLastLevel, 0) + 1);
        Prefs().SetInt(StoredKeys::kUnpaidCoins, collected);
    });
}

void GameManager::PlayerLost() {
    if (won || lost) return;
    lost = true;
    OnLose.Invoke();
}

void GameManager::Reload() {
    if (Logo* logo = Logo::instance.Get()) logo->Remove();
    if (Loader* loader = Loader::instance.Get()) loader->Restart();
}

void GameManager::NextLevel() {
    if (Loader* loader = Loader::instance.Get()) loader->NextLevel();
}

void GameManager::GetReward(int multiplyer) {
    const int balance = wallet.money + collectedAmount * multiplyer;
    // Paid and no longer owed in one write, committed before the balance shows.
    Prefs().WriteTogether([&] {
        Prefs().SetInt(StoredKeys::kMoney, balance);
        Prefs().SetInt(StoredKeys::kUnpaidCoins, 0);
    });
    wallet.SetMoney(balance);
}

void GameManager::CloseGame() { wallet.Save(); }

void GameManager::DumpFields(nlohmann::json& out) const {
    out["level"] = level;
    out["levelGoal"] = levelGoal;
    out["autoBalls"] = autoBalls;
    out["won"] = won;
    out["lost"] = lost;
    out["collectedAmount"] = collectedAmount;
    out["money"] = wallet.money;
    out["balls"] = Engine::Current() ? Engine::Current()->FindObjectsOfType<Ball>().size() : 0;
}

// ---------------------------------------------------------------- loader

void Loader::Awake() {
    // A later copy removes its object at the end of the frame, but it still finishes waking.
    Register();
    if (Prefs().GetInt(StoredKeys::kLastLevel, 0) == 0) Prefs().SetInt(StoredKeys::kLastLevel, GameManager::kFirstLevelIndex);
    lastLevelIndex = Prefs().GetInt(StoredKeys::kLastLevel, 0);
    // The load waits for the next frame: asked for while the engine is still
    // swapping in the scene that holds this loader (or, outside a frame, in
    // the middle of waking it) it would cut that swap short. A duplicate is
    // gone by then, so the registered loader, which stays, makes the call with
    // the index this one read.
    Loader* runner = instance.Get() ? instance.Get() : this;
    const int index = ContinueIndex();
    runner->Invoke("LastLevel", 0, [index] { Engine::Current()->LoadScene(index); });
}

int Loader::ContinueIndex() const { return lastLevelIndex > lastScene ? GameManager::kEndlessIndex : lastLevelIndex; }

void Loader::LastLevel() { Engine::Current()->LoadScene(ContinueIndex()); }

int Loader::NextIndex(int level) const {
    // Past the last hand-made level comes the endless one (build index 12),
    // which also follows itself.
    const int n = level + 1;
    // With lastScene at 11, level 10 leads to 11, 11 to 12 and 12 to 12 again.
    return n > lastScene ? GameManager::kEndlessIndex : n;
}

void Loader::NextLevel() {
    GameManager* gm = GameManager::Instance();
    // Without a GameManager the level counts as one below the first, so NextIndex yields the first
    // level.
    Engine::Current()->LoadScene(NextIndex(gm ? gm->level : GameManager::kFirstLevelIndex - 1));
}

void Loader::Restart() { Engine::Current()->LoadScene(Engine::Current()->activeScene().buildIndex); }

void Loader::DumpFields(nlohmann::json& out) const {
    out["lastScene"] = lastScene;
    out["lastLevelIndex"] = lastLevelIndex;
}

// ---------------------------------------------------------------- cup

namespace {
int Goal() { return GameManager::Instance() ? GameManager::Instance()->GetGoal() : 0; }
}  // namespace

void Finish::SetLabel(int value) {
    if (TextMesh* t = textMesh.Get()) t->text = std::to_string(value);
}

void Finish::Awake() {
    anim = Handle<Animator>(GetComponent<Animator>());
    SetLabel(Goal());
}

void Finish::OnTriggerEnter2D(Collider2D& other) {
    if (other.gameObject()->tag != "Ball") return;
    timer = 0;
    currentAmount += 1;
    const int goal = Goal();
    SetLabel(goal - currentAmount);
    if (currentAmount >= goal) {
        isComplete = true;
        if (TextMesh* t = textMesh.Get()) t->gameObject()->SetActive(false);
    }
    if (CameraController* cam = CameraController::Instance()) cam->Finish(transform().position());
    if (Animator* a = boxAnim.Get()) a->SetTrigger("Ball In");
    if (SoundManager* s = SoundManager::Instance()) s->Ball();
}

void Finish::Update() {
    const int goal = Goal();
    // Until the first ball arrives the label follows the goal (it is counted
    // again half a second in, after obstacle sets brought their balls).
    if (currentAmount == 0) SetLabel(goal);
    // A goal of 0 (a one-ball level) reads as full once anything arrived.
    goalPercent = goal > 0 ? static_cast<float>(currentAmount) / static_cast<float>(goal) : (currentAmount > 0 ? 1.0f : 0.0f);
    currentPercent += (goalPercent - currentPercent) * 0.1f;
    if (Animator* a = anim.Get()) a->SetFloat("CompleteLevel", currentPercent);
    if (currentAmount >= 1 && isActive) {
        timer += Time::deltaTime();
        if (timer > waitTimer) {
            if (isComplete) {
                if (Animator* a = boxAnim.Get()) a->SetTrigger("Closed");
                if (GameManager* gm = GameManager::Instance()) gm->PlayerWon(currentAmount);
                if (SoundManager* s = SoundManager::Instance()) s->Win();
                if (ParticleSystem* fx = confetti.Get()) fx->Play();
            }
            isActive = false;
        }
    }
}

void Finish::DumpFields(nlohmann::json& out) const {
    out["currentAmount"] = currentAmount;
    out["currentPercent"] = currentPercent;
    out["goalPercent"] = goalPercent;
    out["timer"] = timer;
    out["isComplete"] = isComplete;
    out["isActive"] = isActive;
    out["waitTimer"] = waitTimer;
}

// ---------------------------------------------------------------- result panels

void UIManager::Start() {
    instance = Handle<UIManager>(this);
    if (RemoteConfigManager::IsAdsEnable.load())
        if (InterstitialAdController* ads = InterstitialAdController::instance.Get()) ads->ShowAd();
}

// OnWin and OnLose are static and outlast the panel, so OnDisable must remove both tokens or
// enabling again would add duplicates. The handle guards against a call after the panel is
// destroyed.
void UIManager::OnEnable() {
    Handle<UIManager> self(this);
    winToken_ = GameManager::OnWin.Add([self](int points) {
        if (UIManager* ui = self.Get()) ui->ShowWinPanel(points);
    });
    loseToken_ = GameManager::OnLose.Add([self] {
        if (UIManager* ui = self.Get()) ui->ShowLostPanel();
    });
}

void UIManager::OnDisable() {
    GameManager::OnWin.Remove(winToken_);
    GameManager::OnLose.Remove(loseToken_);
}

void UIManager::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

void UIManager::ShowWinPanel(int points) {
    if (Animator* a = gameOverAnim.Get()) {
        a->SetBool("Win", true);
        a->SetBool("Lose", false);
    }
    if (ui::Text* t = collectedPointsText.Get()) t->text = "+" + std::to_string(points);
    const int level = GameManager::Instance() ? GameManager::Instance()->level : 0;
    // The number shown is one less than the level field, so level 5 reads as 4.
    if (ui::Text* t = levelCompletdText.Get()) t->text = "Level " + std::to_string(level - 1) + " completed!";
}

void UIManager::ShowLostPanel() {
    if (Animator* a = gameOverAnim.Get()) {
        a->SetBool("Win", false);
        a->SetBool("Lose", true);
    }
}

void UIManager::HideMenu() {
    if (Animator* a = menuAnim.Get()) a->SetBool("Show", false);
}

void UIManager::Next() {
    GameManager* gm = GameManager::Instance();
    if (!gm || leaving_) return;
    leaving_ = true;  // one payout, one way out
    gm->GetReward(1);
    gm->NextLevel();
}

void UIManager::NextRewarded() { Engine::Current()->LoadScene("MainMenu"); }

void UIManager::GetReward(bool get) {
    if (!get || leaving_) return;
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    leaving_ = true;
    gm->GetReward(5);
    gm->NextLevel();
}

void UIManager::GetReward2(bool get) {
    if (!get) return;
    if (GameManager* gm = GameManager::Instance()) gm->wallet.Award(100);
}

void UIManager::MoneyForVideoAds() {}

void UIManager::Home() {
    if (leaving_) return;
    leaving_ = true;
    GameManager* gm = GameManager::Instance();
    // Leaving from the win card: the coins won are paid as NEXT pays them.
    if (gm && gm->won) gm->GetReward(1);
    if (gm) gm->CloseGame();
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) loader->LoadNext(SceneName::ModeSelection);
    else Engine::Current()->LoadScene(ToString(SceneName::ModeSelection));
}

// Without an ad controller the card's offer quietly does nothing; the card stays.
void UIManager::WatchForFiveTimes() {
    kit::OfferRewardedVideo(ui::Call(this, [](UIManager& u) { u.GetReward(true); }), nullptr);
}

void UIManager::WatchForCoins() {
    kit::OfferRewardedVideo(ui::Call(this, [](UIManager& u) { u.GetReward2(true); }), nullptr);
}

void LevelDisplay::Awake() {
    levelText = Handle<ui::Text>(GetComponent<ui::Text>());
    // The number is read once, so GameManager must have woken first to settle level in the endless
    // scene; with no GameManager it falls back to 0.
    const int level = GameManager::Instance() ? GameManager::Instance()->level : 0;
    if (ui::Text* t = levelText.Get()) t->text = "Level " + std::to_string(level - 1);
}

}  // namespace sandsmash
