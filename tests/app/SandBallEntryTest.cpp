// Sand ball entered again and again in one run, through the real build list:
// mode selection's card, the loading panel, the level, and the level's Home
// back to mode selection. Every entry must reach the level to continue from.
#include <gtest/gtest.h>

#include <string>

#include "app/Scenes.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "engine/render/Font.h"
#include "sandball/GameManager.h"
#include "shell/SceneLoader.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SceneReplayFixture.h"

namespace sandsmash::testing {
namespace {

class SandBallEntry : public SceneReplayTest<EngineTest> {
protected:
    void SetUp() override {
        SceneReplayTest::SetUp();
        clickAnyObjectNamed = true;
        RegisterScenes(*engine);
        InstallReplay();
    }
    void TearDown() override {
        SceneReplayTest::TearDown();
        Fonts::Shutdown();
    }

    bool PanelGone() const {
        SceneLoader* loader = SceneLoader::SCENELOADER.Get();
        GameObject* panel = loader ? loader->LoadingScreen.Get() : nullptr;
        return !panel || !panel->activeSelf();
    }
    // Plays `script`, then frames until `scene` is up with the loading panel
    // gone (at most `seconds`).
    void RunTo(const std::string& script, const std::string& scene, float seconds = 20) {
        RunReplay(script, {.file = "entry.replay", .maxFrames = 60 * 30});
        engine->RunUntil([&] { return engine->activeScene().name == scene && PanelGone(); },
                         static_cast<int>(60 * seconds));
    }
    // The level's interstitial, when one shows, is closed as a player would.
    void CloseAdIfShown() {
        engine->RunUntil([&] { return ClickTarget("AdCloseButton") != nullptr; }, 60 * 3);
        if (ClickTarget("AdCloseButton")) RunReplay("click AdCloseButton\nwait 0.3\n", {.file = "entry.replay"});
    }
};

TEST_F(SandBallEntry, EveryEntryOpensTheLevelToContinueFromAlsoAfterALevelsHome) {
    engine->LoadScene(0);
    RunTo("wait 0.1\n", "MainMenu");
    RunTo("click PlayButton\n", "ModeSelection");
    ASSERT_EQ(engine->activeScene().name, "ModeSelection");
    // Progress moves on between visits (as wins would): each entry reads it again.
    for (int visit = 0; int stored : {2, 2, 4}) {
        Prefs().SetInt(StoredKeys::kLastLevel, stored);
        RunTo("click LoaderCard\n", "Level" + std::to_string(stored - 1));
        ASSERT_EQ(engine->activeScene().buildIndex, stored)
            << "visit " << visit + 1 << " stayed on " << engine->activeScene().name;
        ASSERT_TRUE(GameManager::Instance());
        EXPECT_EQ(GameManager::Instance()->level, stored);
        CloseAdIfShown();
        RunTo("click HomeButton\n", "ModeSelection");
        ASSERT_EQ(engine->activeScene().name, "ModeSelection") << "visit " << visit + 1;
        ++visit;
    }
    // One loader lives across all of it.
    int loaders = 0;
    engine->ForEachObject([&](GameObject& go) { loaders += go.GetComponent<Loader>() ? 1 : 0; });
    EXPECT_EQ(loaders, 1);
}

}  // namespace
}  // namespace sandsmash::testing
