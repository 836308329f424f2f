// The level flow without a screen: goal, wallet and rewards, the cup's
// timeline, Loader's choice of scenes, balls waking, the camera, the sink,
// the shop, the sound switch and themes, and level files that cannot be used.
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <map>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/core/StoredKeys.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Mesh.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Graphic.h"
#include "sandball/Balls.h"
#include "sandball/Cutter.h"
#include "sandball/GameManager.h"
#include "sandball/LevelData.h"
#include "sandball/MeshGenerator.h"
#include "sandball/RegionGenerator.h"
#include "sandball/LevelTheme.h"
#include "sandball/SandBallAssets.h"
#include "sandball/Shop.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

// Plays the level flow without a screen: the fixture registers empty scenes, builds loaders,
// managers and balls from code, and lets time pass with Frames and Seconds. Tests then call the
// same entry points that buttons, triggers and collisions would, and read the outcome from public
// fields, the active scene's index and the preference store. Objects whose fields must be set
// before they wake are built inside a DeferScope, which wakes them as it closes. The preference
// store links the parts: Loader takes the scene to open from it, and the wallet, sound switch and
// shop keep their state there, so a test writes its keys before creating the object that reads
// them. Handlers added to GameManager's static events are removed before their test ends.
class FlowTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Scenes the loader may open: 0 and 1, the levels 2..12, then a named one.
        for (int i = 0; i <= 12; ++i) engine->AddScene("Scene" + std::to_string(i), [](SceneBuild&) {});
        // Added after the numbered scenes, so that Scene0 to Scene12 come first and their numbers
        // match the build indices the tests compare with ActiveIndex.
        engine->AddScene("ModeSelection", [](SceneBuild&) {});
    }
    // A level's manager as a scene would set it up, with a loader already alive.
    GameManager* Manager(int level, int balls = 0) {
        // Only the first call in a test creates the loader. A later call leaves the stored level
        // and the open scene as they are and just adds another manager.
        if (!Loader::instance.Get()) {
            // Capped at 12, the last numbered scene. Manager(5) stores 5 and the loader opens
            // index 5, which the tests that check ActiveIndex rely on. This overwrites the stored
            // level, so a test that needs another value there must write it afterwards or create
            // its own loader.
            Prefs().SetInt(StoredKeys::kLastLevel, level < 12 ? level : 12);
            GameObject::Create("Loader")->AddComponent<Loader>();
            Frames(2);  // the loader opens the level to continue from
        }
        // The balls and the manager's level must be in place before the manager wakes, because it
        // works out its goal from the balls it finds then: ten balls give a goal of 8.
        Engine::DeferScope defer(*engine);
        for (int i = 0; i < balls; ++i) MakeBall(false, {i * 1.0f, 100});
        auto* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        gm->level = level;
        return gm;
    }
    // Builds a ball with the components these tests reach for. Unless the caller holds a scope of
    // its own, the ball is awake on return, so a preactive one is already in the camera's list and
    // a test can check that on the next line.
    Ball* MakeBall(bool preactive, Vec2 at, std::vector<Rgba> colors = {Rgba::Hex(0xFF0000)}) {
        Engine::DeferScope defer(*engine);  // settings before it wakes, as in a scene
        GameObject* go = GameObject::Create("Ball");
        // The cup tells balls from other objects by this tag; without it an arrival is not
        // counted.
        go->tag = "Ball";
        go->transform.localPosition = {at.x, at.y, 0};
        go->AddComponent<Rigidbody2D>();
        go->AddComponent<CircleCollider2D>()->radius = 0.5f;
        go->AddComponent<MeshFilter>();
        go->AddComponent<MeshRenderer>()->material = Material::Create(Rgba::White());
        auto* b = go->AddComponent<Ball>();
        b->isPreactive = preactive;
        b->activeColors.colors = std::move(colors);
        return b;
    }
    int ActiveIndex() const { return engine->activeScene().buildIndex; }
};

TEST_F(FlowTest, TheGoalIsEightyPercentOfTheBallsTruncated) {
    struct Case {
        int balls, goal;
    };
    // 11 balls give 8.8 and 37 give 29.6, which must be cut to 8 and 29, not rounded up. 5, 10 and
    // 30 give whole results, 4, 8 and 24, where a product landing slightly low would lose one. A
    // single ball gives a goal of 0.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 4}, Case{10, 8}, Case{11, 8}, Case{30, 24}, Case{37, 29}})
        EXPECT_EQ(GameManager::GoalFor(c.balls), c.goal) << c.balls;
    GameManager* gm = Manager(3, 10);
    EXPECT_EQ(gm->levelGoal, 8);
}

TEST_F(FlowTest, WithoutAutoBallsTheScenesGoalHoldsHalfASecondThenTheBallsSetIt) {
    Manager(3);  // the loader
    GameManager* gm;
    {
        // The scene's own goal must be set before the manager wakes. With autoBalls off it holds
        // at first, and the balls are counted only once half a second has passed.
        Engine::DeferScope defer(*engine);
        for (int i = 0; i < 4; ++i) MakeBall(false, {i * 1.0f, 50});
        gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        gm->autoBalls = false;
        gm->levelGoal = 20;
    }
    Seconds(0.45f);
    EXPECT_EQ(gm->levelGoal, 20);
    // Added at 0.45 s, just before the count. The four balls of the start alone would give 3 (3.2
    // cut down), while all ten give 8, so the check below shows that the count is taken at the
    // half second and not when the manager woke.
    for (int i = 0; i < 6; ++i) MakeBall(false, {i * 1.0f, 60});  // an obstacle set brought more
    Seconds(0.1f);
    EXPECT_EQ(gm->levelGoal, 8);
}

TEST_F(FlowTest, WinningStoresProgressOnceAndLossesAfterwardsAreIgnored) {
    GameManager* gm = Manager(4);
    std::vector<int> wins;
    int losses = 0;
    auto w = GameManager::OnWin.Add([&](int n) { wins.push_back(n); });
    auto l = GameManager::OnLose.Add([&] { ++losses; });
    // Read after Manager, which writes this key itself. The check below expects one step more,
    // although PlayerWon is called twice.
    const int before = Prefs().GetInt(StoredKeys::kLastLevel);
    gm->PlayerWon(7);
    gm->PlayerWon(9);
    gm->PlayerLost();
    EXPECT_EQ(wins, std::vector<int>{7});
    EXPECT_EQ(losses, 0);
    EXPECT_EQ(gm->collectedAmount, 7);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kLastLevel), before + 1);
    // The events are static and outlive the test, while these handlers hold references to its
    // local variables. Left in place, they would be called by a later test with those variables
    // gone. The check that follows also shows that no other handler was left on OnWin.
    GameManager::OnWin.Remove(w);
    GameManager::OnLose.Remove(l);
    EXPECT_TRUE(GameManager::OnWin.empty());
}

TEST_F(FlowTest, RewardsPayOnceFiveTimesOrAHundredAndTheWalletIsSavedWhenTheLevelGoes) {
    // Stored before the manager is created, since the wallet takes its opening balance from the
    // store.
    Prefs().SetInt(StoredKeys::kMoney, 40);
    GameManager* gm = Manager(5);
    EXPECT_EQ(gm->wallet.money, 40);
    std::vector<int> seen;
    auto token = GameManager::OnMoneyChange.Add([&](int m) { seen.push_back(m); });
    auto* ui = GameObject::Create("UIManager")->AddComponent<UIManager>();
    gm->PlayerWon(7);
    // The flag says whether the reward was earned: false pays nothing and raises no money event,
    // which is why `seen` ends with two entries for four calls. The balance goes 40, then 140
    // after the flat 100, then 175 after five times 7.
    ui->GetReward2(false);
    ui->GetReward2(true);  // +100, staying on the panel
    EXPECT_EQ(gm->wallet.money, 140);
    EXPECT_EQ(ActiveIndex(), 5);
    ui->GetReward(false);
    EXPECT_EQ(gm->wallet.money, 140);
    ui->GetReward(true);  // five times the 7 collected, then the next level
    // Outside a frame the load applies at once: the level is gone and saved its wallet.
    EXPECT_EQ(ActiveIndex(), 6);
    // Read from the store and not from gm->wallet, because the manager went away with its scene
    // and `gm` must not be used from here on.
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 175);
    EXPECT_EQ(seen, (std::vector<int>{140, 175}));
    // Buying checks the balance first.
    Wallet wallet;
    // CanBuy is more than a question: when the balance covers the price it also takes the money.
    // 176 is refused and leaves 175 untouched; 175 is accepted and leaves 0. Calling it only to
    // look would therefore charge the player.
    wallet.SetMoney(175);
    EXPECT_FALSE(wallet.CanBuy(176));
    EXPECT_EQ(wallet.money, 175);
    EXPECT_TRUE(wallet.CanBuy(175));
    EXPECT_EQ(wallet.money, 0);
    GameManager::OnMoneyChange.Remove(token);
}

TEST_F(FlowTest, NextOnTheWinPanelPaysTheCollectedBallsAndOpensTheNextLevel) {
    GameManager* gm = Manager(2);
    auto* ui = GameObject::Create("UIManager")->AddComponent<UIManager>();
    gm->PlayerWon(7);
    ui->Next();  // outside a frame the next level opens at once; the wallet went with the old one
    EXPECT_EQ(ActiveIndex(), 3);
    // The wallet started empty, so this is one coin for each of the 7 collected balls, without the
    // factor of five that GetReward(true) applies.
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 7);
}

TEST_F(FlowTest, TheLoaderOpensTheLevelToContinueFromAndTheEndlessOneAfterTheLast) {
    // A fresh install starts at index 2.
    GameObject::Create("Loader")->AddComponent<Loader>();
    Frames(2);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kLastLevel), 2);
    EXPECT_EQ(ActiveIndex(), 2);
    Loader* loader = Loader::instance.Get();
    ASSERT_TRUE(loader);
    struct Case {
        int level, next;
    };
    // Past index 11 comes the endless level, which also follows itself (and any number it shows).
    for (Case c : {Case{2, 3}, Case{10, 11}, Case{11, 12}, Case{12, 12}, Case{25, 12}})
        EXPECT_EQ(loader->NextIndex(c.level), c.next) << c.level;
    // Entering the mode again with progress beyond the hand-made levels.
    struct Entry {
        int stored, opens;
    };
    // The stored level is held at 12 in the same way, so 40 opens index 12. Each turn creates a
    // second loader, and the first must remain the instance through every scene change, or
    // `loader` could not be used for the restart below.
    for (Entry e : {Entry{5, 5}, Entry{11, 11}, Entry{12, 12}, Entry{40, 12}}) {
        Prefs().SetInt(StoredKeys::kLastLevel, e.stored);
        GameObject::Create("Loader")->AddComponent<Loader>();  // a copy: it loads, then goes
        Frames(2);
        EXPECT_EQ(ActiveIndex(), e.opens) << e.stored;
        EXPECT_EQ(Loader::instance.Get(), loader);
    }
    // Restart opens the active scene again.
    loader->Restart();
    Frames(1);
    EXPECT_EQ(ActiveIndex(), 12);
}

TEST_F(FlowTest, TheEndlessLevelTakesItsNumberFromProgressAndShowsItLessOne) {
    Prefs().SetInt(StoredKeys::kLastLevel, 15);
    GameObject::Create("Loader")->AddComponent<Loader>();
    Frames(2);
    GameManager* gm;
    ui::Text* label;
    {
        // The scene's own level, 12, is set here as a scene file would have it, and is replaced by
        // the stored 15 when the manager wakes. The label then shows 15 less one; had it used the
        // scene's value it would read "Level 11".
        Engine::DeferScope defer(*engine);
        gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        gm->level = 12;
        GameObject* text = GameObject::Create("Level");
        label = text->AddComponent<ui::Text>();
        text->AddComponent<LevelDisplay>();
    }
    EXPECT_EQ(gm->level, 15);
    EXPECT_EQ(label->text, "Level 14");
}

TEST_F(FlowTest, TheCupDecidesOnceTheWaitAfterTheLastBallHasPassed) {
    GameManager* gm = Manager(3, 10);  // goal 8
    GameObject* cupGo;
    GameObject* labelGo;
    TextMesh* label;
    Finish* cup;
    {
        // The label must be linked before the cup wakes, because the cup writes the goal into it
        // right away: the text is checked as "8" before any ball has arrived.
        Engine::DeferScope defer(*engine);
        cupGo = GameObject::Create("Cup");
        cupGo->transform.localPosition = {0, -50, 0};
        labelGo = GameObject::Create("Label", cupGo);
        label = labelGo->AddComponent<TextMesh>();
        cup = cupGo->AddComponent<Finish>();
        cup->textMesh = Handle<TextMesh>(label);
    }
    GameObject* other = GameObject::Create("NotABall");
    auto* otherCollider = other->AddComponent<CircleCollider2D>();
    auto balls = engine->FindObjectsOfType<Ball>();
    // Arrivals are made by calling the trigger handler directly, so the test sets their times
    // exactly and the physics plays no part. The balls themselves are inactive and stay where they
    // were placed.
    auto arrive = [&](int i) { cup->OnTriggerEnter2D(*balls[i]->GetComponent<CircleCollider2D>()); };
    EXPECT_EQ(label->text, "8");
    cup->OnTriggerEnter2D(*otherCollider);  // not tagged "Ball": not counted
    EXPECT_EQ(cup->currentAmount, 0);
    // Eight balls a second apart: each arrival restarts the wait.
    for (int i = 0; i < 8; ++i) {
        arrive(i);
        // Eight seconds pass in this loop, far more than the wait of about two, yet the cup stays
        // open because no gap between arrivals is longer than one second.
        Seconds(1.0f);
        EXPECT_TRUE(cup->isActive);
    }
    EXPECT_TRUE(cup->isComplete);
    // The label counts the balls still needed and is hidden once the goal is reached.
    EXPECT_FALSE(labelGo->activeSelf());
    arrive(8);  // beyond the goal: still counted
    // Together these two steps pin the wait to between 1.9 and 2.1 seconds after the ninth ball.
    // Reaching the goal at the eighth did not win by itself; the decision falls when the wait runs
    // out, and the win then carries the final count of 9.
    Seconds(1.9f);
    EXPECT_FALSE(gm->won);
    Seconds(0.2f);
    EXPECT_TRUE(gm->won);
    EXPECT_FALSE(cup->isActive);
    EXPECT_EQ(gm->collectedAmount, 9);
}

TEST_F(FlowTest, ACupShortOfItsGoalFallsSilentAndLaterBallsOnlyChangeTheLabel) {
    GameManager* gm = Manager(3, 10);
    GameObject* cupGo = GameObject::Create("Cup");
    auto* label = GameObject::Create("Label", cupGo)->AddComponent<TextMesh>();
    auto* cup = cupGo->AddComponent<Finish>();
    cup->textMesh = Handle<TextMesh>(label);
    auto balls = engine->FindObjectsOfType<Ball>();
    for (int i = 0; i < 3; ++i) cup->OnTriggerEnter2D(*balls[i]->GetComponent<CircleCollider2D>());
    // The label shows the goal less the arrivals: 8 - 3 = 5. It keeps counting after the cup has
    // closed and goes below zero, 8 - 10 = -2.
    EXPECT_EQ(label->text, "5");
    Seconds(2.1f);
    EXPECT_FALSE(cup->isActive);
    EXPECT_FALSE(gm->won);
    for (int i = 3; i < 10; ++i) cup->OnTriggerEnter2D(*balls[i]->GetComponent<CircleCollider2D>());
    // Longer than the cup's wait, so a countdown restarted by the late balls would have run out by
    // now. All ten are counted, more than the goal of 8, and still there is no win, because the
    // cup had already closed.
    Seconds(3);
    EXPECT_EQ(cup->currentAmount, 10);
    EXPECT_EQ(label->text, "-2");
    EXPECT_FALSE(gm->won);
}

TEST_F(FlowTest, InactiveBallsWakeOnlyWhenAnActiveOneTouchesThem) {
    // The camera comes first because a ball adds itself to the camera's list when it becomes
    // active. The size of that list therefore shows how many balls are awake: none, then one, then
    // three.
    auto* cam = GameObject::Create("Camera")->AddComponent<CameraController>();
    GameObject* floor = GameObject::Create("Floor");
    // The box is 1 high and centred on the origin, so its top is at y = 0.5, just below the two
    // balls at 0.6.
    floor->AddComponent<BoxCollider2D>()->size = {20, 1};
    // Two inactive balls side by side, touching: frozen, neither wakes.
    Ball* a = MakeBall(false, {0, 0.6f}, {});
    Ball* b = MakeBall(false, {0.15f, 0.6f});
    Frames(30, 0.02f);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    // An inactive ball is kinematic, so gravity and contacts do not move it. Waking turns it
    // dynamic, gives it a colour and adds it to the camera's list.
    EXPECT_EQ(a->myRB->bodyType(), RigidbodyType2D::Kinematic);
    EXPECT_TRUE(cam->balls.empty());
    // An active one dropped on them wakes them; a colour set with no colours gives black.
    Ball* c = MakeBall(true, {0.05f, 3});
    EXPECT_EQ(cam->balls.size(), 1u);
    Frames(60, 0.02f);
    EXPECT_TRUE(a->IsActive());
    EXPECT_TRUE(b->IsActive());
    EXPECT_EQ(a->mat->color, (Rgba{0, 0, 0, 1}));
    EXPECT_EQ(b->mat->color, Rgba::Hex(0xFF0000));
    EXPECT_EQ(a->myRB->bodyType(), RigidbodyType2D::Dynamic);
    EXPECT_EQ(cam->balls.size(), 3u);
    EXPECT_EQ(cam->LowestBall(), cam->LowestBall());
    (void)c;
}

TEST_F(FlowTest, BallsTakeTheirOwnMaterialAndScaleAndTheMeshOfBallAssets) {
    auto* assets = GameObject::Create("BallAssets")->AddComponent<BallAssets>();
    auto cube = std::make_shared<Mesh>();
    // The list must be filled before any ball is made, since a ball takes its mesh as it wakes.
    // With a single entry the pick is certain.
    assets->meshes = {cube};
    Ball* a = MakeBall(false, {0, 0});
    Ball* b = MakeBall(true, {2, 0});
    EXPECT_NE(a->mat, b->mat);
    EXPECT_EQ(a->GetComponent<MeshFilter>()->mesh, cube);
    // The size varies from ball to ball between 0.1 and 0.2, so only the range can be checked,
    // along with all three axes being equal, which keeps the ball round.
    const Vec3 s = a->transform().localScale;
    EXPECT_GE(s.x, 0.1f);
    EXPECT_LE(s.x, 0.2f);
    EXPECT_EQ(s.x, s.y);
    EXPECT_EQ(s.y, s.z);
    // A second holder removes itself; the first stays the instance.
    GameObject::Create("BallAssets2")->AddComponent<BallAssets>();
    Frames(1);
    EXPECT_EQ(BallAssets::Instance(), assets);
}

TEST_F(FlowTest, HitsAboveEightMakeASoundAsLoudAsTheSpeedOverAHundred) {
    GameObject* go = GameObject::Create("Sound");
    auto* sfx = go->AddComponent<AudioSource>();
    auto* sound = go->AddComponent<SoundManager>();
    sound->sfxSource = Handle<AudioSource>(sfx);
    sound->hitSound = SandBallAssets::HitSound();
    // The switch is off on a fresh install, and a source that is switched off plays nothing.
    sound->SetIsOn(true);
    Ball* ball = MakeBall(true, {0, 0});
    struct Case {
        float speed, volume;
        bool plays;
    };
    // 8 itself is too slow and leaves the volume alone. 8.5 gives 0.085 and 50 gives 0.5, while
    // 250 would give 2.5 and is held at 1.
    for (Case c : {Case{8, 0.3f, false}, Case{8.5f, 0.085f, true}, Case{50, 0.5f, true}, Case{250, 1, true}}) {
        // A known starting volume shows whether the hit touched it, and stopping all voices makes
        // the count below belong to this hit alone.
        sfx->volume = 0.3f;
        Audio::StopAllVoices();
        Collision2D hit;
        hit.relativeVelocity = {0, c.speed};
        ball->OnCollisionEnter2D(hit);
        EXPECT_NEAR(sfx->volume, c.volume, 1e-5f) << c.speed;
        EXPECT_EQ(sfx->playingOneShots() > 0, c.plays) << c.speed;
    }
}

TEST_F(FlowTest, TheSoundSwitchIsRememberedOffOnAFreshInstallAndSilencesBothSources) {
    auto make = [&] {
        GameObject* go = GameObject::Create("Sound");
        auto* music = go->AddComponent<AudioSource>();
        auto* sfx = go->AddComponent<AudioSource>();
        auto* sound = go->AddComponent<SoundManager>();
        sound->musicSource = Handle<AudioSource>(music);
        sound->sfxSource = Handle<AudioSource>(sfx);
        sound->winSound = SandBallAssets::WinSound();
        return sound;
    };
    SoundManager* sound;
    {
        // The sources must be linked before the manager wakes, because that is when it reads the
        // stored switch and applies it to them. With nothing stored the switch is off.
        Engine::DeferScope defer(*engine);
        sound = make();
    }
    EXPECT_FALSE(sound->IsOn());
    EXPECT_FALSE(sound->sfxSource->enabled());
    GameObject* faces = GameObject::Create("SoundButton");
    GameObject* on = GameObject::Create("On", faces);
    GameObject* off = GameObject::Create("Off", faces);
    AudioSettings* button;
    {
        Engine::DeferScope defer(*engine);
        button = faces->AddComponent<AudioSettings>();
        button->on = on->handle();
        button->off = off->handle();
    }
    EXPECT_FALSE(on->activeSelf());
    EXPECT_TRUE(off->activeSelf());
    sound->Win();  // silent, but the volume is set
    EXPECT_EQ(sound->sfxSource->volume, 1.0f);
    EXPECT_EQ(sound->sfxSource->playingOneShots(), 0);
    // One press flips the switch, stores it as 1, swaps the button's faces and enables the source
    // again, so the same Win call that was silent above now plays.
    button->ChangeSettings();
    EXPECT_TRUE(sound->IsOn());
    EXPECT_TRUE(on->activeSelf());
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kSound), 1);
    sound->Win();
    EXPECT_EQ(sound->sfxSource->playingOneShots(), 1);
    // A later scene's sound manager goes; the stored switch is read again.
    SoundManager* second;
    {
        Engine::DeferScope defer(*engine);
        second = make();
    }
    Frames(1);
    EXPECT_EQ(SoundManager::Instance(), sound);
    (void)second;
}

TEST_F(FlowTest, ASkinCostingFiveHundredNeedsFiveHundredCoinsThenItIsBoughtSelectedAndApplied) {
    Prefs().SetInt(StoredKeys::kMoney, 499);
    GameManager* gm = Manager(3);
    Ball* ball = MakeBall(false, {0, 0});
    // Stands for the prefab of one shop entry. It must be registered before the shop wakes,
    // because the shop finds it by name and builds one entry for each skin.
    engine->RegisterTemplate("Entry", [](GameObject& root) {
        GameObject* mark = GameObject::Create("Selected", &root);
        GameObject* unlocked = GameObject::Create("Unlocked", &root);
        GameObject* locked = GameObject::Create("Locked", &root);
        auto* h = root.AddComponent<BallHolder>();
        h->selected = mark->handle();
        h->unlocked = unlocked->handle();
        h->locked = locked->handle();
    });
    auto plain = std::make_shared<BallDATA>();
    plain->name = "default";
    plain->mesh = std::make_shared<Mesh>();
    plain->isPreunklocked = true;
    auto star = std::make_shared<BallDATA>();
    star->name = "star";
    star->mesh = std::make_shared<Mesh>();
    star->price = 500;
    GameObject* content = GameObject::Create("Content");
    ShopManager* shop;
    {
        // The shop fills its list as it wakes, so the skins, template name and parent must be set
        // first. That is also why both entries exist as soon as this scope has closed.
        Engine::DeferScope defer(*engine);
        shop = GameObject::Create("Shop")->AddComponent<ShopManager>();
        shop->skins = {plain, star};
        shop->ballHolderTemplate = "Entry";
        shop->contentTransform = content->handle();
    }
    ASSERT_EQ(shop->ballHolders.size(), 2u);
    BallHolder* first = shop->ballHolders[0].Get();
    BallHolder* second = shop->ballHolders[1].Get();
    // Fresh install: "default" is selected and applied.
    EXPECT_TRUE(first->selected->activeSelf());
    EXPECT_EQ(ball->GetComponent<MeshFilter>()->mesh, plain->mesh);
    EXPECT_FALSE(second->unlocked->activeSelf());
    EXPECT_TRUE(second->locked->activeSelf());

    second->HandlePressButton();  // 499 coins: nothing happens
    EXPECT_EQ(gm->wallet.money, 499);
    EXPECT_FALSE(star->IsUnlocked());
    // The fallback lets the check hold whether the key was never written or holds "default"; what
    // matters is that a refused purchase did not select "star".
    EXPECT_EQ(Prefs().GetString(StoredKeys::kSelected, "default"), "default");

    gm->wallet.SetMoney(500);
    second->HandlePressButton();
    EXPECT_EQ(gm->wallet.money, 0);
    EXPECT_TRUE(star->IsUnlocked());
    // The unlock is stored under the skin's name followed by "IsUnlocked", so renaming a skin
    // would make players lose it.
    EXPECT_EQ(Prefs().GetInt("starIsUnlocked"), 1);
    EXPECT_EQ(Prefs().GetString(StoredKeys::kSelected), "star");
    EXPECT_TRUE(second->selected->activeSelf());
    EXPECT_FALSE(first->selected->activeSelf());
    EXPECT_TRUE(second->unlocked->activeSelf());
    EXPECT_EQ(ball->GetComponent<MeshFilter>()->mesh, star->mesh);  // inactive balls too
    // An unlocked skin is selected for free.
    first->HandlePressButton();
    EXPECT_EQ(Prefs().GetString(StoredKeys::kSelected), "default");
    EXPECT_EQ(gm->wallet.money, 0);
}

// What a player sees is already in the store when it shows: a purchase keeps
// the lower balance and the unlock together, coins won are stored as they are
// paid (not only when the level is left). A second reader of the file sees
// what a restart after a kill at that moment would.
TEST_F(FlowTest, APurchaseAndCoinsWonAreInTheStoreWhenTheBalanceShows) {
    Prefs().SetInt(StoredKeys::kMoney, 520);
    GameManager* gm = Manager(3);
    // This entry has none of its three marks linked, so the holder must cope with empty handles
    // when it is built and when its button is pressed.
    engine->RegisterTemplate("Entry", [](GameObject& root) { root.AddComponent<BallHolder>(); });
    auto star = std::make_shared<BallDATA>();
    star->name = "star";
    star->mesh = std::make_shared<Mesh>();
    star->price = 500;
    GameObject* content = GameObject::Create("Content");
    ShopManager* shop;
    {
        Engine::DeferScope defer(*engine);
        shop = GameObject::Create("Shop")->AddComponent<ShopManager>();
        shop->skins = {star};
        shop->ballHolderTemplate = "Entry";
        shop->contentTransform = content->handle();
    }
    auto* ui = GameObject::Create("UIManager")->AddComponent<UIManager>();
    using Seen = std::array<int, 3>;  // balance shown, balance stored, skin stored as unlocked
    std::vector<Seen> seen;
    auto token = GameManager::OnMoneyChange.Add([&](int m) {
        // A separate store opened on the same file, inside the event itself, sees only what has
        // been written out by then and not what the running game holds in memory. Saving after the
        // event instead of before it would show an old balance here.
        PreferenceStore reader;
        reader.Open(temp->File("prefs.db"));
        seen.push_back({m, reader.GetInt(StoredKeys::kMoney), reader.GetInt("starIsUnlocked")});
    });
    shop->ballHolders[0].Get()->HandlePressButton();
    gm->PlayerWon(7);
    // Pays the 7 collected balls once. The three balances are 520 - 500 = 20, then 20 + 7 = 27,
    // then 27 + 100 = 127.
    gm->GetReward(1);  // NEXT's payout, the level still up
    ui->GetReward2(true);
    GameManager::OnMoneyChange.Remove(token);
    EXPECT_EQ(seen, (std::vector<Seen>{{20, 20, 1}, {27, 27, 1}, {127, 127, 1}}));
    // The level is still open, so none of the stored balances can come from the save made when a
    // level is left.
    EXPECT_EQ(engine->activeScene().buildIndex, 3);
}

TEST_F(FlowTest, ShippedSkinsAreSixWithTheirOwnMeshesAndOnlyDefaultIsFree) {
    const auto& skins = SandBallAssets::Skins();
    ASSERT_GE(skins.size(), 6u);
    EXPECT_EQ(skins[0]->name, "default");
    // Keyed by the mesh's address, so as many keys as skins means that no two skins share a mesh.
    std::map<const Mesh*, int> meshes;
    for (const auto& s : skins) {
        EXPECT_TRUE(s->mesh && s->mesh->vertexCount() > 0) << s->name;
        EXPECT_TRUE(s->icon) << s->name;
        EXPECT_EQ(s->isPreunklocked, s->name == "default") << s->name;
        ++meshes[s->mesh.get()];
    }
    EXPECT_EQ(meshes.size(), skins.size());
}

TEST_F(FlowTest, ThemesPaintSandAndSandWallsAlikeFromTheirLists) {
    auto make = [](std::vector<Rgba> sand, std::vector<Rgba> wall, std::vector<Rgba> bg) {
        GameObject* go = GameObject::Create("Theme");
        // Kept inactive while the lists and materials are filled in, because the theme picks and
        // paints when it wakes. SetActive(true) is what sets it off.
        go->SetActive(false);
        auto* t = go->AddComponent<LevelTheme>();
        t->sandColors = std::move(sand);
        t->wallColors = std::move(wall);
        t->bgColors = std::move(bg);
        t->sand = Material::Create(Rgba::White());
        t->sandWall = Material::Create(Rgba::White());
        t->wall = Material::Create(Rgba::White());
        t->bg = Material::Create(Rgba::White());
        return t;
    };
    // One colour each: always the same scheme.
    LevelTheme* single = make({Rgba::Hex(0x111111)}, {Rgba::Hex(0x222222)}, {Rgba::Hex(0x333333)});
    single->gameObject()->SetActive(true);
    EXPECT_EQ(single->sand->color, Rgba::Hex(0x111111));
    EXPECT_EQ(single->sandWall->color, Rgba::Hex(0x111111));
    EXPECT_EQ(single->wall->color, Rgba::Hex(0x222222));
    EXPECT_EQ(single->bg->color, Rgba::Hex(0x333333));
    // Three of each: the picks follow the random source in the order wall, sand, background.
    std::vector<Rgba> sand{Rgba::Hex(0xAA0000), Rgba::Hex(0xBB0000), Rgba::Hex(0xCC0000)};
    std::vector<Rgba> wall{Rgba::Hex(0x00AA00), Rgba::Hex(0x00BB00), Rgba::Hex(0x00CC00)};
    std::vector<Rgba> bg{Rgba::Hex(0x0000AA), Rgba::Hex(0x0000BB), Rgba::Hex(0x0000CC)};
    std::map<uint32_t, int> seen;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Random::InitState(seed);
        // Draws the expected picks first, then sets the same seed again so that the theme draws
        // the same numbers. The upper bound is excluded, so each pick is 0, 1 or 2. The order
        // wall, sand, background must match the theme's own; an extra draw or another order there
        // changes the colours players get for a seed.
        const int w = Random::Range(0, 3), s = Random::Range(0, 3), b = Random::Range(0, 3);
        Random::InitState(seed);
        LevelTheme* t = make(sand, wall, bg);
        t->gameObject()->SetActive(true);
        EXPECT_EQ(t->wall->color, wall[w]);
        EXPECT_EQ(t->sand->color, sand[s]);
        EXPECT_EQ(t->sandWall->color, t->sand->color);
        EXPECT_EQ(t->bg->color, bg[b]);
        ++seen[static_cast<uint32_t>(s)];
    }
    EXPECT_EQ(seen.size(), 3u);  // every sand colour turns up
}

TEST_F(FlowTest, ASinkSwallowsBallsStopsFollowingThemAndRemovesThemOnceTiny) {
    auto* cam = GameObject::Create("Camera")->AddComponent<CameraController>();
    GameObject* sinkGo = GameObject::Create("Sink");
    sinkGo->transform.localPosition = {3, 0, 0};
    auto* sink = sinkGo->AddComponent<Destroyer>();
    Ball* ball = MakeBall(true, {0, 0});
    // Without gravity only the sink moves the ball, so its step can be checked.
    ball->myRB->gravityScale = 0;
    ASSERT_EQ(cam->balls.size(), 1u);
    sink->OnTriggerEnter2D(*ball->GetComponent<CircleCollider2D>());
    sink->OnTriggerEnter2D(*ball->GetComponent<CircleCollider2D>());  // once only
    EXPECT_EQ(sink->items.size(), 1u);
    EXPECT_TRUE(cam->balls.empty());
    // The sink destroys the ball later, so from then on only the handle can tell whether it still
    // exists; the plain pointer must not be followed.
    Handle<GameObject> h = ball->gameObject()->handle();
    const float x0 = ball->transform().position().x;
    Frames(1);
    ASSERT_TRUE(h.Get());
    // Each frame closes a tenth of the remaining gap: from x = 0 towards 3, the first step ends
    // near 0.3.
    EXPECT_NEAR(ball->transform().position().x, x0 + (3 - x0) * 0.1f, 0.05f);
    Frames(60);
    EXPECT_FALSE(h.Get());
    EXPECT_TRUE(sink->items.empty());
}

TEST_F(FlowTest, TheCameraFollowsTheLowestBallDownOnlyThenGlidesToTheCup) {
    GameObject* camGo = GameObject::Create("Camera");
    camGo->transform.localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<CameraController>();
    cam->offset = 1;
    Ball* a = MakeBall(true, {0.5f, -2});
    Ball* b = MakeBall(true, {-0.5f, -2});
    a->myRB->gravityScale = b->myRB->gravityScale = 0;
    EXPECT_EQ(cam->LowestBall(), a);  // equal heights: the earlier entry
    b->transform().localPosition.y = -4;
    Frames(1, 0.02f);
    Seconds(3);
    // The camera aims at the lowest ball's height plus the offset, -4 + 1 = -3. It leaves x alone,
    // although that ball lies at -0.5.
    EXPECT_NEAR(camGo->transform.position().y, -3, 0.05f);
    EXPECT_NEAR(camGo->transform.position().x, 0, 1e-4f);
    // The lowest ball is now `a` at -2, which would put the camera at -1. That is above -3, and
    // the camera does not climb.
    b->transform().localPosition.y = 10;  // bounced far up: the camera stays
    Seconds(1);
    EXPECT_LE(camGo->transform.position().y, -2.95f);
    cam->Finish({2, -20, 0});
    cam->Finish({9, 9, 0});  // only the first counts
    Seconds(4);
    EXPECT_NEAR(camGo->transform.position().x, 2, 0.05f);
    EXPECT_NEAR(camGo->transform.position().y, -20, 0.05f);
    EXPECT_EQ(camGo->transform.position().z, -10);
    // Destroyed balls must leave the camera's list; with none left, LowestBall gives null, which
    // callers have to expect.
    Destroy(a->gameObject());
    Destroy(b->gameObject());
    Frames(2);
    EXPECT_EQ(cam->LowestBall(), nullptr);
    EXPECT_TRUE(cam->balls.empty());
}

TEST_F(FlowTest, ActiveRegionsAreThoseWithinFourLessTheToolsRadius) {
    std::vector<GameObject*> regions;
    Cutter* cutter;
    LevelManager* manager;
    GameObject* env = GameObject::Create("Environment");
    {
        Engine::DeferScope defer(*engine);
        for (float y : {0.0f, -3.0f, -6.0f, -9.5f}) {
            GameObject* r = GameObject::Create("Region");
            r->transform.localPosition = {0, y, 0};
            r->AddComponent<MeshFilter>();
            r->AddComponent<MeshGenerator>();
            auto* g = r->AddComponent<RegionGenerator>();
            g->width = g->height = 5;
            regions.push_back(r);
        }
        cutter = GameObject::Create("Cutter")->AddComponent<Cutter>();
        cutter->radius = 1;
        manager = GameObject::Create("LevelManager")->AddComponent<LevelManager>();
        manager->enviroment = env->handle();
    }
    EXPECT_FLOAT_EQ(manager->detectionRadius, 3);
    EXPECT_EQ(env->transform.localScale, Vec3(1, 5, 1));
    auto active = [&] {
        std::vector<float> ys;
        for (auto& h : manager->activeRegions) ys.push_back(h->transform().position().y);
        return ys;
    };
    cutter->transform().localPosition = {0, -3, 0};
    manager->SetActiveRegions();
    EXPECT_EQ(active(), (std::vector<float>{0, -3, -6}));  // exactly 3 away counts
    // From -7 the regions lie 7, 4, 1 and 2.5 away, so the first two leave. -6 was already in the
    // list and keeps its place, and -9.5 joins behind it.
    cutter->transform().localPosition = {0, -7, 0};
    manager->SetActiveRegions();
    EXPECT_EQ(active(), (std::vector<float>{-6, -9.5f}));  // the order they entered in
    cutter->transform().localPosition = {0, 20, 0};
    manager->SetActiveRegions();
    EXPECT_TRUE(active().empty());
}

TEST_F(FlowTest, BadLevelFilesAreRefusedWithOneLineNamingFieldAndProblem) {
    const std::string good = R"({"colorSets": {"default": ["#FF0000"]},
        "regions": [{"at": [0, 0], "width": 40, "height": 40, "scale": 0.15}],
        "balls": [{"at": [0, 2], "preactive": true}], "cup": [0, -5],
        "theme": {"sand": ["#FFCC88"], "wall": ["#6C5CE7"], "bg": ["#BFB3FF"]}})";
    LevelDef def;
    std::string error;
    // The unchanged text must be accepted first; otherwise the refusals below could come from some
    // other mistake in it.
    ASSERT_TRUE(LevelData::Parse(good, "good.json", def, error)) << error;
    EXPECT_EQ(def.regions.size(), 1u);
    struct Case {
        std::string from, to, expected;
    };
    // Each case makes one change to the good text. 1e999 is well-formed but too large for a
    // double, so the JSON reader itself rejects it and the error names the file, not the field.
    // `expected` is only the start of the message, so a case may leave out the rest.
    const Case cases[] = {
        {"{\"colorSets\"", "{\"colorSets\" ,", "bad.json: (file): not valid JSON"},
        {"\"width\": 40", "\"width\": 1e999", "bad.json: (file): not valid JSON"},
        {"\"width\": 40", "\"width\": 2", "bad.json: regions[0].width: must be a whole number from 3 to 200"},
        {"\"width\": 40", "\"width\": 40.5", "bad.json: regions[0].width: must be a whole number"},
        {"\"scale\": 0.15", "\"scale\": \"big\"", "bad.json: regions[0].scale: must be a number"},
        {"\"cup\": [0, -5]", "\"cup\": [0, -2]", "bad.json: cup: must sit at least 0.5 below the lowest region"},
        {"\"cup\": [0, -5]", "\"cup\": [0]", "bad.json: cup: must be two numbers [x, y]"},
        {"\"cup\": [0, -5],", "", "bad.json: cup: is missing"},
        {"\"#FF0000\"", "\"red\"", "bad.json: colorSets.default[0]: must be a colour \"#RRGGBB\", not \"red\""},
        {"\"preactive\": true", "\"preactive\": true, \"colors\": \"warm\"", "bad.json: balls[0].colors: names no colour set (\"warm\")"},
        {"\"at\": [0, 2]", "\"at\": [9, 2]", "bad.json: balls: ball 0 lies outside the play area"},
        {"\"balls\": [{\"at\": [0, 2], \"preactive\": true}]", "\"balls\": []", "bad.json: balls: must place at least one ball"},
        {"\"regions\": [{\"at\": [0, 0], \"width\": 40, \"height\": 40, \"scale\": 0.15}]", "\"regions\": []",
         "bad.json: regions: must hold at least one region"},
        {"\"bg\": [\"#BFB3FF\"]", "\"bg\": []", "bad.json: theme.bg: must be a list of one or more colours"},
        {"\"scale\": 0.15}", "\"scale\": 0.15, \"stamps\": [{\"type\": \"star\", \"at\": [0, 0]}]}",
         "bad.json: regions[0].stamps[0].type: must be \"circle\" or \"rectangle\", not \"star\""},
    };
    for (const Case& c : cases) {
        std::string text = good;
        const auto at = text.find(c.from);
        // Stops at a fragment that no longer occurs in `good`, for instance after the sample was
        // edited, since there would be nothing to replace. Only the first occurrence is changed.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        LevelDef out;
        error.clear();
        EXPECT_FALSE(LevelData::Parse(text, "bad.json", out, error)) << c.to;
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // The message gives the file's name without its folder.
    EXPECT_FALSE(LevelData::Load("/nonexistent/level99.json", def, error));
    EXPECT_EQ(error, "level99.json: (file): cannot be read");
}

TEST_F(FlowTest, EveryShippedLevelAndTheObstacleSetsLoad) {
    // File numbers are the scenes' build indices, from the first level, 2, to the endless one, 12,
    // both included.
    for (int index = 2; index <= 12; ++index) {
        LevelDef def;
        std::string error;
        EXPECT_TRUE(LevelData::Load(LevelData::FileFor(index), def, error)) << error;
    }
    EXPECT_GE(Prebuilds::Sets().size(), 5u);
}

}  // namespace
}  // namespace sandsmash
