// Stack ball end to end: the real scene, driven by replay scripts through the
// input and UI layers, rendered headless only for the screenshots asked for.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/physics3d/Physics3D.h"
#include "engine/services/Analytics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "tests/stackball/StackFixture.h"
#include "tests/support/SceneReplayFixture.h"

namespace sandsmash::testing {
namespace {

class StackBallSceneTest : public SceneReplayTest<StackTest> {
protected:
    void SetUp() override {
        SceneReplayTest::SetUp();
        InstallReplay();
        clickAnyObjectNamed = true;  // each panel has its own HomeButton
    }

    // The default limit of 3600 frames is one minute at 60 frames per second.
    void Run(const std::string& text, int maxFrames = 60 * 60) {
        RunReplay(text, {.file = "stackball.replay", .maxFrames = maxFrames});
    }

    // False for a destroyed object as well as a switched-off one. It reads the object's own
    // switch, not those of its parents.
    bool Active(const Handle<GameObject>& h) { return h.Get() && h->activeSelf(); }
    // Needed after a script makes the game load a scene itself: the fixture's pointers still refer
    // to the old scene's objects, and only Open renews them otherwise.
    void Relink() {
        player = engine->FindObjectOfType<Player>();
        spawner = engine->FindObjectOfType<LevelSpawner>();
        ui = engine->FindObjectOfType<GameUI>();
    }
};

TEST_F(StackBallSceneTest, TapStartsAndHoldingBreaksRingsAndRaisesTheScore) {
    Open(1);
    EXPECT_FLOAT_EQ(Physics3D::gravity().y, -16) << "the scene's own world got the scene's gravity";
    EXPECT_TRUE(Active(ui->homeUI));
    EXPECT_EQ(ui->currentLevelText->text, "1");
    EXPECT_EQ(ui->nextLevelText->text, "2");
    Run("wait 1\nscreenshot " + ShotPath("home.png") + "\ntap 0.5 0.7\nwait 0.3\n");
    EXPECT_EQ(player->playerState, PlayerState::Playing);
    EXPECT_TRUE(Active(ui->inGameUI));
    EXPECT_FALSE(Active(ui->homeUI));
    Run("down 0.5 0.7\nwait 0.2\nscreenshot " + ShotPath("smash.png") + "\nup\nwait 0.3\n");
    // The number of rings broken in the hold is left open; the score and slider checks are tied to
    // whatever count came out.
    EXPECT_GE(player->currentBrokenStacks, 1);
    EXPECT_EQ(ScoreManager::instance->score, 10 + player->currentBrokenStacks);
    // The slider shows the broken share of the tower, so 3 rings of 12 would fill it to 0.25.
    EXPECT_FLOAT_EQ(ui->levelSlider->fillAmount, float(player->currentBrokenStacks) / float(player->totalStacks));
}

TEST_F(StackBallSceneTest, ATowerWithoutDeadlyPartsIsSmashedToThePlatformAndTheNextLevelOpens) {
    StackBallOptions::noDeadlyParts = true;
    Open(1);
    Run("wait 0.5\ntap 0.5 0.7\nwait 0.2\ndown 0.5 0.7\nwait 2.5\nscreenshot " + ShotPath("finish-hold.png") +
        "\nup\nwait 1\nscreenshot " + ShotPath("finish.png") + "\n");
    EXPECT_EQ(player->playerState, PlayerState::Finish);
    EXPECT_EQ(player->currentBrokenStacks, player->totalStacks);
    EXPECT_TRUE(Active(ui->finishUI));
    EXPECT_EQ(ui->finishLevelText->text, "Level 1");
    EXPECT_FLOAT_EQ(ui->levelSlider->fillAmount, 1.0f);
    EXPECT_NE(Camera::main()->gameObject()->FindChild("WinEffect(Clone)"), nullptr);
    // The camera came down with the ball and stopped 4.5 above the platform.
    float winY = engine->Find("win(Clone)")->transform.position().y;
    EXPECT_NEAR(Camera::main()->transform().position().y, winY + 4.5f, 0.4f);
    EXPECT_FLOAT_EQ(Camera::main()->transform().position().z, -5);
    int score = ScoreManager::instance->score;
    EXPECT_GE(score, 10 + player->totalStacks);
    // Stored as the card shows, so a player who closes the game here goes on from level 2.
    EXPECT_EQ(PreferenceStore::Instance().GetInt("Level", 0), 2);
    Run("tap 0.5 0.5\nwait 0.5\n");
    EXPECT_EQ(PreferenceStore::Instance().GetInt("Level", 0), 2);
    Relink();
    EXPECT_EQ(spawner->level, 2);
    EXPECT_EQ(player->playerState, PlayerState::Prepare);
    EXPECT_EQ(ScoreManager::instance->score, score) << "the score keeps growing across levels";
    EXPECT_EQ(ui->currentLevelText->text, "2");
}

TEST_F(StackBallSceneTest, ButtonsDoNotStartTheRunButIgnoredElementsDo) {
    Open(1);
    Run("wait 0.3\nclick SettingsButton\nwait 0.2\n");
    EXPECT_EQ(player->playerState, PlayerState::Prepare);
    EXPECT_TRUE(ui->btns);
    EXPECT_TRUE(Active(ui->allbtns));
    Run("click SoundOnOffButton\nwait 0.2\n");
    EXPECT_EQ(player->playerState, PlayerState::Prepare);
    EXPECT_FALSE(SoundManagerStack::instance->sound);
    // The same icon is checked after both switches, so the sprite has to change on this object and
    // not on a replacement.
    auto* icon = ui->soundBtn->gameObject()->FindChild("Icon")->GetComponent<ui::Image>();
    EXPECT_EQ(icon->sprite, ui->soundOffSpr);
    Run("click SoundOnOffButton\nwait 0.2\nclick SettingsButton\nwait 0.2\n");
    EXPECT_TRUE(SoundManagerStack::instance->sound);
    EXPECT_EQ(icon->sprite, ui->soundOnSpr);
    EXPECT_FALSE(Active(ui->allbtns));
    // Runs with the settings buttons closed again and the state still Prepare, so this tap alone
    // starts the run.
    Run("click LevelChip\nwait 0.2\n");
    EXPECT_EQ(player->playerState, PlayerState::Playing) << "the level chip is marked Ignore";
}

TEST_F(StackBallSceneTest, DyingShowsTheScoresAndATapRetriesFromZero) {
    Open(1);
    Run("wait 0.3\ntap 0.5 0.7\nwait 0.2\n");
    // Every part deadly: the first smash kills.
    for (auto* part : engine->FindObjectsOfType<StackPartController>()) part->gameObject()->tag = "plane";
    Run("down 0.5 0.7\nwait 0.4\nup\nwait 0.3\nscreenshot " + ShotPath("gameover.png") + "\n");
    EXPECT_EQ(player->playerState, PlayerState::Died);
    EXPECT_TRUE(Active(ui->gameOverUI));
    EXPECT_FALSE(Active(ui->inGameUI));
    // No ring was broken before the death, so both the score and the best still show the fresh
    // install's 10.
    EXPECT_EQ(ui->gameOverScoreText->text, "10");
    EXPECT_EQ(ui->gameOverBestText->text, "10");
    EXPECT_FALSE(player->gameObject()->children().front()->activeSelf());
    Run("tap 0.5 0.5\nwait 0.5\n");
    // Can be read before Relink, since the score manager outlives the reload.
    EXPECT_EQ(ScoreManager::instance->score, 0);
    Relink();
    EXPECT_EQ(player->playerState, PlayerState::Prepare);
    EXPECT_EQ(spawner->level, 1) << "a retry plays the same level";
}

// Taps while the loading panel still covers the card (the scene runs on under it) ask for
// one retry: one load, one finished event.
TEST_F(StackBallSceneTest, ImpatientTapsAfterADeathRetryOnce) {
    Open(1);
    Run("wait 0.3\ntap 0.5 0.7\nwait 0.2\n");
    for (auto* part : engine->FindObjectsOfType<StackPartController>()) part->gameObject()->tag = "plane";
    Run("down 0.5 0.7\nwait 0.4\nup\nwait 0.3\n");
    ASSERT_EQ(player->playerState, PlayerState::Died);
    std::vector<std::string> events;
    AnalyticsClient::Instance().SetObserver([&](const AnalyticsEvent& e) { events.push_back(e.name + "/" + e.param); });
    ui->Retry();
    ui->Retry();
    ui->Retry();
    Run("wait 0.5\n");
    AnalyticsClient::Instance().SetObserver(nullptr);
    EXPECT_EQ(std::count(events.begin(), events.end(), "stackball_gameplay/stackball_gameplay_finished"), 1);
    EXPECT_EQ(ScoreManager::instance->score, 0);
    Relink();
    EXPECT_EQ(player->playerState, PlayerState::Prepare);
    EXPECT_EQ(spawner->level, 1);
}

// Home is on the settings panel, in the bar during a run and on the game-over
// card; each goes to the main menu and keeps the score. A press on the bar's
// home drives no smash, and a tap on the card's home does not retry.
TEST_F(StackBallSceneTest, HomeFromTheBarAndTheGameOverCardGoesToTheMainMenuAndKeepsTheScore) {
    const struct {
        const char* where;
        bool die;
    } cases[] = {{"bar", false}, {"card", true}, {"settings", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Open(1);
        ScoreManager::instance->score = 25;
        if (std::string(c.where) == "settings") {
            Run("wait 0.3\nclick SettingsButton\nwait 0.2\n");
        } else {
            Run("wait 0.3\ntap 0.5 0.7\nwait 0.3\n");
            ASSERT_EQ(player->playerState, PlayerState::Playing);
        }
        if (c.die) {
            for (auto* part : engine->FindObjectsOfType<StackPartController>()) part->gameObject()->tag = "plane";
            Run("down 0.5 0.7\nwait 0.4\nup\nwait 0.3\nscreenshot " + ShotPath("gameover-home.png") + "\n");
            ASSERT_EQ(player->playerState, PlayerState::Died);
            ASSERT_TRUE(Active(ui->gameOverUI));
        }
        const float ballY = player->transform().position().y;
        const int broken = player->currentBrokenStacks;
        const int score = ScoreManager::instance->score;
        // Held a while: on the bar's home the ball must not be driven down.
        ui::RectTransform* home = ClickTarget("HomeButton");
        ASSERT_TRUE(home);
        EXPECT_TRUE(home->gameObject()->activeInHierarchy());
        Input::FeedPointerDown(0, home->ScreenCenter());
        Frames(30);
        EXPECT_EQ(player->currentBrokenStacks, broken) << "no ring broken by the held press on home";
        EXPECT_GT(player->transform().position().y, std::min(ballY, 0.0f)) << "not driven through the top ring";
        EXPECT_EQ(engine->activeScene().name, "StackBall") << "no retry on the press";
        Input::FeedPointerUp(0);  // the click: the scene (and the ball) go
        ASSERT_TRUE(engine->RunUntil([&] { return engine->activeScene().name == "MainMenu"; }, 120));
        EXPECT_EQ(ScoreManager::instance->score, score) << "home keeps the score, no retry";
    }
}

}  // namespace
}  // namespace sandsmash::testing
