// The level flow of the sand-ball levels: the per-level GameManager (goal,
// wallet, win and loss, the three static events), the persistent Loader that
// opens level scenes by build index, the cup (Finish) that counts the balls
// and decides the level, the result panels (UIManager) and the level label.
#pragma once

#include <string>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/physics2d/Physics2D.h"
#include "gamekit/SingleInstance.h"
#include "sandball/Listeners.h"

namespace sandsmash {

class Animator;
class ParticleSystem;
class TextMesh;
namespace ui {
class Text;
}

class Wallet {
public:
    int money = 0;

    int Money() const { return money; }
    void SetMoney(int value);  // raises OnMoneyChange, also for the same value
    bool CanBuy(int price);    // pays when the balance covers it
    void Initialize();         // the stored balance
    void Save() const;
    // Coins won: the new balance is stored, then set (and shown).
    void Award(int amount);
};

class GameManager : public kit::SingleInstance<GameManager> {
public:
    // The first hand-made level is build index 2; 12 and up take "LastLevel".
    static constexpr int kFirstLevelIndex = 2;
    static constexpr int kEndlessIndex = 12;

    int level = kFirstLevelIndex;
    int levelGoal = 20;
    bool autoBalls = true;
    bool won = false, lost = false;
    Wallet wallet;
    int collectedAmount = 0;

    static inline ListenerList<int> OnWin;
    static inline ListenerList<> OnLose;
    static inline ListenerList<int> OnMoneyChange;

    int GetGoal() const { return levelGoal; }
    void InitializeGame();
    void CalculatGoal();
    void PlayerWon(int collected);
    void PlayerLost();
    void Reload();
    void NextLevel();
    void GetReward(int multiplyer);
    void CloseGame();

    // 80 % of a ball count, truncated.
    static int GoalFor(int balls);

    void Awake() override;
    void OnDestroy() override;

    const char* TypeName() const override { return "GameManager"; }
    void DumpFields(nlohmann::json& out) const override;
};

class Loader : public kit::SingleInstance<Loader, kit::Lifetime::Persistent> {
public:
    int lastScene = 11;
    int lastLevelIndex = 1;

    void LastLevel();
    void NextLevel();
    void Restart();
    // The build index LastLevel opens.
    int ContinueIndex() const;
    // The build index NextLevel opens after `level`.
    int NextIndex(int level) const;

    void Awake() override;

    const char* TypeName() const override { return "Loader"; }
    void DumpFields(nlohmann::json& out) const override;
};

// The cup.
class Finish : public Component, public CollisionListener2D {
public:
    float waitTimer = 2;
    Handle<Animator> boxAnim;
    Handle<TextMesh> textMesh;
    Handle<ParticleSystem> confetti;
    int currentAmount = 0;
    float currentPercent = 0;
    float goalPercent = 0;
    float timer = 0;
    bool isComplete = false;
    bool isActive = true;
    Handle<Animator> anim;

    void Awake() override;
    void Update() override;
    void OnTriggerEnter2D(Collider2D& other) override;

    const char* TypeName() const override { return "Finish"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void SetLabel(int value);
};

class UIManager : public Component {
public:
    static inline Handle<UIManager> instance;
    Handle<Animator> gameOverAnim;
    Handle<ui::Text> collectedPointsText;
    Handle<ui::Text> levelCompletdText;
    Handle<Animator> menuAnim;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void ShowWinPanel(int points);
    void ShowLostPanel();
    void HideMenu();
    void Next();
    void NextRewarded();
    void GetReward(bool get);
    void GetReward2(bool get);
    void MoneyForVideoAds();
    // The level's own screen controls: back to mode selection (from the top
    // bar and from the win and lost cards; from a won level it pays what NEXT
    // pays), and the rewarded-video offers of the result panels. Once NEXT, a
    // five-fold payout or Home has run, the others do nothing more.
    void Home();
    void WatchForFiveTimes();
    void WatchForCoins();

    const char* TypeName() const override { return "UIManager"; }

private:
    bool leaving_ = false;
    ListenerList<int>::Token winToken_ = 0;
    ListenerList<>::Token loseToken_ = 0;
};

class LevelDisplay : public Component {
public:
    Handle<ui::Text> levelText;
    void Awake() override;
    const char* TypeName() const override { return "LevelDisplay"; }
};

}  // namespace sandsmash
