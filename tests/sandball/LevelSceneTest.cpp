// The sand-ball levels end to end: the real scenes, driven by replay scripts
// through the input and UI layers, rendered headless when a picture is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "sandball/LevelData.h"
#include "sandball/Balls.h"
#include "sandball/Cutter.h"
#include "sandball/GameManager.h"
#include "sandball/LevelScene.h"
#include "sandball/RegionGenerator.h"
#include "sandball/SandBallAssets.h"
#include "sandball/Shop.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SceneReplayFixture.h"

namespace sandsmash {
namespace {

class LevelSceneTest : public testing::SceneReplayTest<testing::EngineTest> {
protected:
    void SetUp() override {
        SceneReplayTest::SetUp();
        clickAnyObjectNamed = true;
        DigTutorial::dugThisRun = false;
        // The build list the level flow expects: levels at 2..12, then the named scenes.
        engine->AddScene("Entry", [](SceneBuild&) {});
        engine->AddScene("MainMenu", [](SceneBuild&) {});
        for (int i = 2; i <= 12; ++i) engine->AddScene("Level" + std::to_string(i - 1), SandBallLevelScene(i));
        engine->AddScene("ModeSelection", [](SceneBuild&) {});
        engine->AddScene("Loader", BuildSandBallLoader);
    }

    void Open() {
        InstallReplay();
        // Entering the mode: the "Loader" scene opens the level to continue from.
        engine->LoadScene("Loader");
        Frames(3);
    }

    void Run(const std::string& text, int maxSeconds = 60) {
        RunReplay(text, {.file = "sandball.replay", .maxFrames = 60 * maxSeconds});
    }

    // Screen fractions (origin top-left) of a world point on the level's plane.
    static Vec2 Fraction(Vec3 world) {
        Vec3 s = Camera::main()->WorldToScreenPoint(world);
        return {s.x / Screen::width(), 1 - s.y / Screen::height()};
    }
    // A finger stroke through world points, a small step every frame.
    static std::string Stroke(Vec2 from, Vec2 to, int frames) {
        Vec2 a = Fraction({from.x, from.y, 0}), b = Fraction({to.x, to.y, 0});
        std::string s = "down " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n";
        for (int i = 1; i <= frames; ++i) {
            Vec2 p = a + (b - a) * (float(i) / frames);
            s += "wait 0.016\nmove " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        return s + "wait 0.016\nup\n";
    }

    // A finger along world points at about 4 units a second, a step every frame,
    // aimed through the camera as it is in that frame (it follows the balls down).
    void Dig(const std::vector<Vec2>& points) {
        auto screen = [](Vec2 p) {
            Vec3 s = Camera::main()->WorldToScreenPoint({p.x, p.y, 0});
            return Vec2{s.x, s.y};
        };
        // A player starts a stroke where they see it: the camera follows the
        // balls down, so wait (a few seconds at most) until the start is in view.
        auto inView = [&] {
            const RectF r = Camera::main()->pixelRect();
            const Vec2 p = screen(points[0]);
            return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
        };
        engine->RunUntil(inView, 60 * 4);
        Input::FeedPointerDown(0, screen(points[0]));
        Frames(1);
        for (size_t i = 1; i < points.size(); ++i) {
            const int n = std::max(2, static_cast<int>((points[i] - points[i - 1]).Length() * 15));
            for (int k = 1; k <= n; ++k) {
                Input::FeedPointerMove(0, screen(points[i - 1] + (points[i] - points[i - 1]) * (float(k) / n)));
                Frames(1);
            }
        }
        Input::FeedPointerUp(0);
        Frames(1);
    }
};

TEST_F(LevelSceneTest, OneStrokeDownTheMiddleWinsTheFirstLevelPaysAndOpensTheNext) {
    Open();
    ASSERT_EQ(engine->activeScene().buildIndex, 2);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kLastLevel), 2);
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(gm);
    const int balls = static_cast<int>(engine->FindObjectsOfType<Ball>().size());
    EXPECT_EQ(gm->levelGoal, GameManager::GoalFor(balls));

    // From just above the sand to just below it, straight down the middle.
    RegionGenerator* region = engine->FindObjectOfType<RegionGenerator>();
    ASSERT_TRUE(region);
    const float top = region->transform().position().y + region->height * region->scale / 2;
    const float bottom = region->transform().position().y - region->height * region->scale / 2;
    Run("wait 0.6\nscreenshot " + ShotPath("sandball-level1-start.png") + "\n" +
        Stroke({0, top + 0.2f}, {0, bottom - 0.3f}, 70) + "wait 8\nscreenshot " + ShotPath("sandball-level1-won.png") +
        "\n");

    ASSERT_TRUE(gm->won);
    EXPECT_FALSE(gm->lost);
    Finish* cup = engine->FindObjectOfType<Finish>();
    ASSERT_TRUE(cup);
    EXPECT_TRUE(cup->isComplete);
    EXPECT_FALSE(cup->isActive);
    EXPECT_GE(cup->currentAmount * 10, balls * 8);  // at least 80 % of the balls made it
    EXPECT_EQ(gm->collectedAmount, cup->currentAmount);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kLastLevel), 3);
    const int collected = gm->collectedAmount;

    Run("click NextButton\nwait 0.3\n");
    EXPECT_EQ(engine->activeScene().buildIndex, 3);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), collected);
    ASSERT_TRUE(GameManager::Instance());
    EXPECT_EQ(GameManager::Instance()->wallet.money, collected);
    EXPECT_FALSE(GameManager::Instance()->won);
}

// The win and lost cards lead home as the top bar does; leaving from the win
// card pays the balls collected as NEXT would.
TEST_F(LevelSceneTest, TheWinAndLostCardsLeadHomeAndTheWinCardPaysOnTheWay) {
    InstallReplay();
    for (bool win : {true, false}) {
        Prefs().SetInt(StoredKeys::kMoney, 10);
        Prefs().SetInt(StoredKeys::kLastLevel, 2);
        engine->LoadScene("Loader");  // entering the mode
        Frames(3);
        ASSERT_EQ(engine->activeScene().buildIndex, 2);
        GameManager* gm = GameManager::Instance();
        ASSERT_TRUE(gm);
        if (win) {
            RegionGenerator* region = engine->FindObjectOfType<RegionGenerator>();
            const float top = region->transform().position().y + region->height * region->scale / 2;
            const float bottom = region->transform().position().y - region->height * region->scale / 2;
            Run(Stroke({0, top + 0.2f}, {0, bottom - 0.3f}, 70) + "wait 8\n");
            ASSERT_TRUE(gm->won);
        } else {
            gm->PlayerLost();
        }
        const int paid = win ? gm->collectedAmount : 0;
        const std::string card = win ? "sandball-win-card.png" : "sandball-lost-card.png";
        Run("wait 1\nscreenshot " + ShotPath(card.c_str()) + "\nclick HomeButton\nwait 0.3\n");
        EXPECT_EQ(engine->activeScene().name, "ModeSelection") << (win ? "win" : "lost");
        EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 10 + paid) << (win ? "win" : "lost");
    }
}

// A press on a skin the coins do not cover says how many are missing, and
// buys nothing; a purchase after it puts the line back.
TEST_F(LevelSceneTest, ASkinTooDearForTheCoinsSaysHowManyAreMissing) {
    Prefs().SetInt(StoredKeys::kMoney, 300);
    Open();
    std::shared_ptr<BallDATA> dear, cheap;
    for (const auto& skin : SandBallAssets::Skins()) {
        if (skin->price > 300 && (!dear || skin->price > dear->price)) dear = skin;
        if (skin->price > 0 && skin->price <= 300 && !cheap) cheap = skin;
    }
    ASSERT_TRUE(dear && cheap);
    Run("click ShopButton\nwait 0.5\n");
    GameObject* hintGo = engine->Find("ShopCanvas/ShopPanel/Card/Hint");
    ASSERT_TRUE(hintGo);
    const ui::Text* hint = hintGo->GetComponent<ui::Text>();
    const std::string opening = hint->text;
    Run("click " + dear->name + "SkinButton\nwait 0.2\n");
    EXPECT_EQ(hint->text, "You need " + std::to_string(dear->price - 300) + " more coins");
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 300);
    EXPECT_FALSE(dear->IsUnlocked());
    // Prices the coins cover are gold, the others greyed, as the balance goes down.
    auto gold = [&](const std::shared_ptr<BallDATA>& skin) {
        GameObject* tag = engine->Find("ShopCanvas/ShopPanel/Card/Content/" + skin->name + "SkinButton/Locked/PriceTag");
        return tag && tag->GetComponent<ui::Image>()->color == ui::Theme::gold;
    };
    for (const auto& skin : SandBallAssets::Skins())
        if (!skin->IsUnlocked()) EXPECT_EQ(gold(skin), skin->price <= 300) << skin->name;
    Run("click " + cheap->name + "SkinButton\nwait 0.2\n");
    EXPECT_TRUE(cheap->IsUnlocked());
    EXPECT_EQ(hint->text, opening);
    const int left = 300 - cheap->price;
    for (const auto& skin : SandBallAssets::Skins())
        if (!skin->IsUnlocked()) EXPECT_EQ(gold(skin), skin->price <= left) << skin->name << " with " << left;
}

// The coins a win shows are kept with the progress: a game closed on the win
// card (here: the level scene replaced without the card's buttons) pays them
// at the next level start, once; a payout from the card leaves nothing owed.
TEST_F(LevelSceneTest, CoinsOfAWinCardLeftUnpaidArePaidAtTheNextLevelStartOnce) {
    Prefs().SetInt(StoredKeys::kMoney, 10);
    Prefs().SetInt(StoredKeys::kLastLevel, 2);
    Open();
    ASSERT_TRUE(GameManager::Instance());
    GameManager::Instance()->PlayerWon(20);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kLastLevel), 3);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 10) << "not paid before the card is left";
    engine->LoadScene("Loader");  // the game opened again: the mode entered afresh
    Frames(3);
    ASSERT_EQ(engine->activeScene().buildIndex, 3);
    ASSERT_TRUE(GameManager::Instance());
    EXPECT_EQ(GameManager::Instance()->wallet.money, 30);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 30);
    GameManager::Instance()->Reload();  // a later level start pays nothing more
    Frames(3);
    ASSERT_TRUE(GameManager::Instance());
    EXPECT_EQ(GameManager::Instance()->wallet.money, 30);

    // Paid from the card: NEXT pays once, and the next level owes nothing.
    GameManager::Instance()->PlayerWon(20);
    Run("wait 1\nclick NextButton\nwait 0.3\n");
    ASSERT_EQ(engine->activeScene().buildIndex, 4);
    EXPECT_EQ(GameManager::Instance()->wallet.money, 50);
    EXPECT_EQ(Prefs().GetInt(StoredKeys::kMoney), 50);
}

// Each card's picture (the win card's coin, the lost card's face) is a bold
// shape with features the card shows through, not a plain or pale blot: within
// the middle of the picture most pixels stand out from the card, and a fair
// share are the card's own.
TEST_F(LevelSceneTest, TheResultCardsPicturesShowFeaturesOnTheCard) {
    InstallReplay();
    struct Case {
        bool win;
        const char* picture;
    };
    for (Case c : {Case{true, "ResultCanvas/ResultPanel/WinCard/Coins/Coin"},
                   Case{false, "ResultCanvas/ResultPanel/LostCard/Face"}}) {
        Prefs().SetInt(StoredKeys::kLastLevel, 2);
        engine->LoadScene("Loader");  // entering the mode
        Frames(3);
        GameManager* gm = GameManager::Instance();
        ASSERT_TRUE(gm);
        if (c.win) gm->PlayerWon(20);
        else gm->PlayerLost();
        Run("wait 1\nscreenshot " + ShotPath(c.win ? "sandball-win-picture.png" : "sandball-lost-picture.png") +
            "\n");
        ASSERT_TRUE(shot);
        GameObject* go = engine->Find(c.picture);
        ASSERT_TRUE(go && go->activeInHierarchy()) << c.picture;
        const Rgba card = Rgba::White();
        auto distance = [](Rgba a, Rgba b) {
            return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
        };
        const RectF r = go->GetComponent<ui::RectTransform>()->ScreenRect();
        const Vec2 mid{r.x + r.width / 2, r.y + r.height / 2};
        int inside = 0, bold = 0, cardShows = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                if ((Vec2{x + 0.5f, y + 0.5f} - mid).Length() > r.width * 0.3f) continue;
                ++inside;
                const float d = distance(shot->GetPixel(x, y), card);
                if (d > 0.6f) ++bold;
                if (d < 0.1f) ++cardShows;
            }
        ASSERT_GT(inside, 100);
        EXPECT_GT(bold * 2, inside) << c.picture << ": pale on the card";
        EXPECT_GT(cardShows * 20, inside) << c.picture << ": no features";
    }
}

// The dig line teaches on the first level; on the others it shows only until
// the player has dug once in this run.
TEST_F(LevelSceneTest, TheDigLineShowsOnTheFirstLevelAndElsewhereOnlyUntilTheFirstDig) {
    auto howTo = [&] {
        GameObject* go = engine->Find("LevelCanvas/Menu/HowTo");
        return go && go->activeInHierarchy();
    };
    Open();
    EXPECT_TRUE(howTo());
    Dig({{0, 2.5f}, {0, 1.5f}});
    Frames(30);
    EXPECT_FALSE(howTo());
    GameManager::Instance()->NextLevel();
    Frames(3);
    ASSERT_EQ(engine->activeScene().buildIndex, 3);
    EXPECT_FALSE(howTo()) << "a later level after a dig";
    DigTutorial::dugThisRun = false;  // a new run
    GameManager::Instance()->Reload();
    Frames(3);
    EXPECT_TRUE(howTo()) << "a later level before any dig";
    Dig({{0, 2.5f}, {0, 1.5f}});
    Frames(30);
    EXPECT_FALSE(howTo());
}

// No control stands over the level: the camera draws below the top bar, and a
// finger that goes down on the bar (between its buttons) digs nothing.
TEST_F(LevelSceneTest, TheLevelIsDrawnBelowTheTopBarWhichTakesNoDigging) {
    Open();
    Frames(2);
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    GameObject* bar = engine->Find("LevelCanvas/TopBar");
    ASSERT_TRUE(bar && bar->activeInHierarchy());
    const RectF b = bar->GetComponent<ui::RectTransform>()->ScreenRect();
    const RectF view = cam->pixelRect();
    EXPECT_NEAR(view.y + view.height, b.y, 1.0f) << "the view ends where the bar begins";
    for (const char* name : {"HomeButton", "ReloadButton", "SoundButton", "ShopButton"}) {
        GameObject* go = engine->Find(std::string("LevelCanvas/") + name);
        ASSERT_TRUE(go) << name;
        EXPECT_GE(go->GetComponent<ui::RectTransform>()->ScreenRect().y, view.y + view.height) << name;
    }
    Cutter* cutter = engine->FindObjectOfType<Cutter>();
    RegionGenerator* region = engine->FindObjectOfType<RegionGenerator>();
    const int sand = region->SandCellCount();
    Input::FeedPointerDown(0, {Screen::width() * 0.5f, b.y + b.height * 0.3f});
    Frames(1);
    for (float y = 2.5f; y > 0; y -= 0.1f) {
        Vec3 s = cam->WorldToScreenPoint({0, y, 0});
        Input::FeedPointerMove(0, {s.x, s.y});
        Frames(1);
    }
    EXPECT_FALSE(cutter->isMoving);
    Input::FeedPointerUp(0);
    Frames(2);
    EXPECT_EQ(region->SandCellCount(), sand);
}

// However the phone is held, the level's top (where the balls wait) is drawn
// below the banner's room and no label or control of the bar stands over the
// sand's columns.
TEST_F(LevelSceneTest, TheLevelsTopShowsBelowTheBannerAndTheBarUprightAndSideways) {
    struct Size {
        int w, h;
        float ratio;
    };
    for (const Size& size : {Size{1080, 2340, 3}, Size{2340, 1080, 3}, Size{1280, 720, 1}}) {
        Screen::SetSize(size.w, size.h);
        Screen::SetPixelRatio(size.ratio);
        Open();
        Frames(2);
        const std::string at = std::to_string(size.w) + "x" + std::to_string(size.h);
        const auto* fit = engine->FindObjectOfType<LevelCamera>();
        ASSERT_TRUE(fit) << at;
        const ui::Canvas* canvas = engine->Find("LevelCanvas")->GetComponent<ui::Canvas>();
        const float bannerBottom = Screen::height() - ui::kBannerRoom * canvas->scaleFactor();
        // Screen y grows upward here: the level's top must sit under the banner's room.
        const Vec3 top = Camera::main()->WorldToScreenPoint({0, fit->topY, 0});
        EXPECT_LT(top.y, bannerBottom) << at;
        const Vec3 left = Camera::main()->WorldToScreenPoint({-fit->playWidth / 2, fit->topY, 0});
        const Vec3 right = Camera::main()->WorldToScreenPoint({fit->playWidth / 2, fit->topY, 0});
        for (const char* name : {"HomeButton", "ReloadButton", "SoundButton", "ShopButton", "LevelLabel", "CoinsLabel"}) {
            GameObject* go = engine->Find(std::string("LevelCanvas/") + name);
            ASSERT_TRUE(go) << name;
            const RectF r = go->GetComponent<ui::RectTransform>()->ScreenRect();
            const bool overColumns = r.x < right.x && r.x + r.width > left.x;
            if (overColumns) {
                EXPECT_GE(r.y, top.y) << at << ": " << name << " over the level's top";
            }
        }
        engine->LoadScene("Entry");
        Frames(2);
    }
    Screen::SetPixelRatio(0);
}

// Balls at rest and the goal not reached: after a quiet spell the restart
// button pulses; not before the player has dug, not while anything moves, and
// a dig stops it at once.
TEST_F(LevelSceneTest, TheRestartButtonPulsesAfterAQuietSpellWithTheGoalOutOfReach) {
    Open();
    GameObject* reload = engine->Find("LevelCanvas/ReloadButton");
    ASSERT_TRUE(reload);
    RestartHint* hint = reload->GetComponent<RestartHint>();
    ASSERT_TRUE(hint);
    Seconds(hint->quietSeconds + 2);
    EXPECT_FALSE(hint->pulsing) << "the player has not started";
    // A short cut low in the sand, far from the balls: they stay where they are.
    Dig({{-2.0f, -1.5f}, {-1.6f, -2.0f}});
    Seconds(hint->quietSeconds - 1);
    EXPECT_FALSE(hint->pulsing) << "the spell is not over";
    Seconds(1.5f);
    ASSERT_TRUE(hint->pulsing);
    float biggest = 1;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        biggest = std::max(biggest, reload->transform.localScale.x);
    }
    EXPECT_GT(biggest, 1.08f);
    EXPECT_TRUE(engine->Find("LevelCanvas/RestartGlow")->activeInHierarchy());
    EXPECT_FALSE(GameManager::Instance()->won || GameManager::Instance()->lost) << "a hint, not an outcome";
    // The winning stroke: the dig stops the pulse, and falling balls keep it off to the win.
    RegionGenerator* region = engine->FindObjectOfType<RegionGenerator>();
    const float top = region->transform().position().y + region->height * region->scale / 2;
    const float bottom = region->transform().position().y - region->height * region->scale / 2;
    bool pulsed = false;
    int frames = 0;
    testing::ReplayRun run{.file = "sandball.replay", .maxFrames = 60 * 30};
    run.done = [&] {
        if (++frames > 2) pulsed = pulsed || hint->pulsing;  // the finger lands in the first frames
        return false;
    };
    RunReplay(Stroke({0, top + 0.2f}, {0, bottom - 0.3f}, 70) + "wait 8\n", run);
    EXPECT_TRUE(GameManager::Instance()->won);
    EXPECT_FALSE(pulsed);
    EXPECT_FLOAT_EQ(reload->transform.localScale.x, 1);
}

TEST_F(LevelSceneTest, KeyPShowsThePhysicsShapesOverTheLevel) {
    Open();
    auto* overlay = engine->FindObjectOfType<PhysicsDebugOverlay>();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->visible);
    Run("key p\nwait 0.1\nscreenshot " + ShotPath("sandball-physics.png") + "\n");
    EXPECT_TRUE(overlay->visible);
    auto* mesh = overlay->GetComponent<MeshFilter>()->mesh.get();
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->vertexCount(), 4 * 100);  // the sand's outline, the balls, the cup
    Run("key p\nwait 0.1\n");
    EXPECT_EQ(mesh->vertexCount(), 0);
}

// The tool digs only for a finger that went down on the dig area, and stands
// still while it may not move.
TEST_F(LevelSceneTest, TheToolDigsForAFingerOnTheDigAreaAndFreezesWhenItMayNotMove) {
    Open();
    Cutter* cutter = engine->FindObjectOfType<Cutter>();
    RegionGenerator* region = engine->FindObjectOfType<RegionGenerator>();
    ASSERT_TRUE(cutter && region);
    Frames(10);
    const int sand = region->SandCellCount();
    auto screen = [](Vec2 p) {
        Vec3 s = Camera::main()->WorldToScreenPoint({p.x, p.y, 0});
        return Vec2{s.x, s.y};
    };
    // Down on a button of the top bar, then dragged over the sand: no digging.
    GameObject* reload = engine->Find("LevelCanvas/ReloadButton");
    ASSERT_TRUE(reload);
    Input::FeedPointerDown(0, reload->GetComponent<ui::RectTransform>()->ScreenCenter());
    Frames(1);
    for (float y = 1.5f; y > -1; y -= 0.1f) {
        Input::FeedPointerMove(0, screen({0, y}));
        Frames(1);
    }
    EXPECT_FALSE(cutter->isMoving);
    Input::FeedPointerCancel(0);
    Frames(2);
    EXPECT_EQ(region->SandCellCount(), sand);
    EXPECT_EQ(GameManager::Instance()->level, 2);  // the button's press went nowhere either

    // Down on the sand with the tool held: it neither moves nor cuts.
    cutter->CanMove(false);
    const Vec3 parked = cutter->transform().position();
    Input::FeedPointerDown(0, screen({0, 0}));
    Frames(1);
    EXPECT_TRUE(cutter->isMoving);
    Input::FeedPointerMove(0, screen({0.5f, -0.5f}));
    Frames(3);
    EXPECT_EQ(cutter->transform().position(), parked);
    EXPECT_EQ(region->SandCellCount(), sand);
    // Let go of the tool with the finger still down: it follows at once and digs
    // as soon as the regions near it are active (the list may be a frame old).
    cutter->CanMove(true);
    Frames(1);
    EXPECT_NEAR(cutter->transform().position().x, 0.5f, 0.02f);
    Frames(1);
    EXPECT_LT(region->SandCellCount(), sand);
    Input::FeedPointerUp(0);
    Frames(1);
    EXPECT_FALSE(cutter->isMoving);
}

// A level file that cannot be used: one line naming it, and back to mode selection.
TEST_F(LevelSceneTest, ABrokenLevelFileSendsThePlayerBackToModeSelection) {
    const std::string path = temp->File("level42.json");
    {
        std::ofstream f(path);
        f << R"({"colorSets": {"default": ["#FF0000"]}, "regions": [{"at": [0, 0], "width": 1, "height": 40, "scale": 0.15}]})";
    }
    const int index = engine->AddScene("Broken", SandBallLevelSceneFrom(path, 2));
    engine->LoadScene(index);
    Frames(3);
    EXPECT_EQ(log->Count("level42.json: regions[0].width: must be a whole number from 3 to 200"), 1);
    EXPECT_EQ(engine->activeScene().name, "ModeSelection");
}

// Entering the mode as mode selection does (through an asynchronous load of
// "Loader"): the load completes and the level to continue from opens after it.
TEST_F(LevelSceneTest, TheLoaderSceneLoadedInTheBackgroundFinishesThenOpensTheLevel) {
    Prefs().SetInt(StoredKeys::kLastLevel, 4);
    auto op = engine->LoadSceneAsync("Loader");
    ASSERT_TRUE(op);
    ASSERT_TRUE(engine->RunUntil([&] { return op->isDone; }, 120));
    Frames(2);
    EXPECT_EQ(engine->activeScene().buildIndex, 4);
    ASSERT_TRUE(GameManager::Instance());
    EXPECT_EQ(GameManager::Instance()->level, 4);
}

// A level scene opened on its own (not through the mode's "Loader" scene, as
// the program's --scene does) makes its own loader, which goes on to the level
// the stored progress names: level 1 on a fresh store, the level itself once
// progress has reached it.
TEST_F(LevelSceneTest, ALevelOpenedWithoutTheModesLoaderGoesOnToTheStoredLevel) {
    InstallReplay();
    struct Case {
        int stored;  // 0: a fresh store
        int opens;
        const char* label;
    };
    auto open = [&](const Case& c) {
        engine->LoadScene("Level4");
        Frames(3);
        EXPECT_EQ(engine->activeScene().buildIndex, c.opens) << c.stored;
        GameObject* label = engine->Find("LevelCanvas/LevelLabel/Text");
        ASSERT_TRUE(label && label->GetComponent<ui::Text>());
        EXPECT_EQ(label->GetComponent<ui::Text>()->text, c.label) << c.stored;
        EXPECT_EQ(engine->FindObjectsOfType<Loader>().size(), 1u);
    };
    for (Case c : {Case{0, 2, "Level 1"}, Case{3, 3, "Level 2"}, Case{5, 5, "Level 4"}}) {
        if (c.stored) Prefs().SetInt(StoredKeys::kLastLevel, c.stored);
        if (Loader* loader = Loader::instance.Get()) Destroy(loader->gameObject());
        Frames(1);
        open(c);
    }
    // Once the mode's loader lives, a level opened is the level played.
    Prefs().SetInt(StoredKeys::kLastLevel, 3);
    open({3, 5, "Level 4"});
}

// Every shipped level can be won by the strokes its file carries, with the
// goal of 80 % of the balls reached; the level after it opens.
class EveryLevelTest : public LevelSceneTest, public ::testing::WithParamInterface<int> {
protected:
    void Play(int index, int lastLevel);
};

TEST_P(EveryLevelTest, ItsOwnSolutionWinsIt) { Play(GetParam(), GetParam()); }

// The endless level at build index 12 takes its number from "LastLevel", and
// its regions pick their obstacle sets by it: every number still plays out.
class EndlessLevelTest : public EveryLevelTest {};
TEST_P(EndlessLevelTest, ItsSolutionWinsWhateverSetsTheNumberPicks) { Play(12, GetParam()); }

void EveryLevelTest::Play(int index, int lastLevel) {
    LevelDef def;
    std::string error;
    ASSERT_TRUE(LevelData::Load(LevelData::FileFor(index), def, error)) << error;
    ASSERT_FALSE(def.solution.empty()) << def.source << " carries no solution";
    Prefs().SetInt(StoredKeys::kLastLevel, lastLevel);
    Open();
    ASSERT_EQ(engine->activeScene().buildIndex, index);
    Run("wait 0.8\nscreenshot " + ShotPath(("sandball-" + std::to_string(lastLevel) + "-start.png").c_str()) + "\n");
    for (const auto& stroke : def.solution) {
        Dig(stroke);
        Frames(18);
    }
    const std::string shot = ShotPath(("sandball-" + std::to_string(lastLevel) + "-end.png").c_str());
    Run("wait 14\nscreenshot " + shot + "\n", 120);
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(gm);
    Finish* cup = engine->FindObjectOfType<Finish>();
    ASSERT_TRUE(cup);
    // Where the balls ended, by whole height, tells what held them up.
    std::map<int, int> rows;
    for (Ball* b : engine->FindObjectsOfType<Ball>()) rows[static_cast<int>(std::floor(b->transform().position().y))] += 1;
    std::string where;
    for (auto [y, n] : rows) where += " " + std::to_string(n) + " at y " + std::to_string(y) + ";";
    EXPECT_TRUE(gm->won) << def.source << ": " << cup->currentAmount << " of goal " << gm->levelGoal << ";" << where;
    Run("click NextButton\nwait 0.3\n");
    EXPECT_EQ(engine->activeScene().buildIndex, std::min(index + 1, 12));
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, EveryLevelTest, ::testing::Range(2, 13),
                         [](const auto& info) { return "BuildIndex" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Numbers, EndlessLevelTest, ::testing::Range(13, 17),
                         [](const auto& info) { return "Number" + std::to_string(info.param); });

}  // namespace
}  // namespace sandsmash
