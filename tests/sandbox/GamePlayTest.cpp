/*
 * Presses the sandbox screen's buttons and reads back the analytics events that the shell fixture
 * records. Each event carries the scene requested so far and the frame number, which lets the
 * tests check order and timing as well as text. A SceneLoader is present in every test except the
 * last, which removes it to reach the direct load.
 */
#include <functional>

#include "sandbox/SandBoxGamePlay.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class GamePlayTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A bare loader: the buttons only need somewhere to send their requests.
        engine->CreateObject("SceneLoader")->AddComponent<SceneLoader>();
        gameplay = engine->CreateObject("SandBoxGamePlay")->AddComponent<SandBoxGamePlay>();
    }
    static std::string Text(const testing::SentEvent& e) { return e.name + "/" + e.param + "/" + e.value; }
    SandBoxGamePlay* gameplay = nullptr;
};

TEST_F(GamePlayTest, TheScreenReportsItsStartOnce) {
    // Several frames, so an event repeated per frame would be counted.
    Frames(3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Text(events[0]), "sandball_gameplay/sandball_gameplay_started/sandball_gameplay_started");
}

TEST_F(GamePlayTest, RestartAndHomeRequestTheLoadThenSendTheFinishedEvent) {
    struct Case {
        std::function<void(SandBoxGamePlay&)> press;
        const char* scene;
    };
    const Case cases[] = {{[](SandBoxGamePlay& g) { g.Restart(); }, "FallingSand"},
                          {[](SandBoxGamePlay& g) { g.Home(); }, "MainMenu"}};
    for (const Case& c : cases) {
        Frames(1);
        // Drops the start event, and then the first case's event, leaving only what this press
        // sends.
        events.clear();
        const int64_t frame = engine->frameCount();
        c.press(*gameplay);
        ASSERT_EQ(events.size(), 1u) << c.scene;
        EXPECT_EQ(Text(events[0]), "sandball_gameplay/sandball_gameplay_finished/sandball_gameplay_finished");
        EXPECT_EQ(events[0].requested, c.scene);  // the load was asked for before the event
        EXPECT_EQ(events[0].frame, frame);
    }
}

TEST_F(GamePlayTest, WithoutALoaderTheSceneStillChanges) {
    Destroy(SceneLoader::SCENELOADER->gameObject());
    // The direct load needs a registered scene of that name; an empty one is enough.
    engine->AddScene("MainMenu", [](SceneBuild&) {});
    Frames(1);
    events.clear();
    gameplay->Home();
    EXPECT_TRUE(log->Contains("SandBoxGamePlay: no scene loader is running; loading MainMenu directly"));
    ASSERT_EQ(events.size(), 1u);
    // The scene changes some time after the press, so the engine runs on until it does.
    EXPECT_TRUE(engine->RunUntil([this] { return engine->activeScene().name == "MainMenu"; }, 30));
}

}  // namespace
}  // namespace sandsmash
