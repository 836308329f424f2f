// The stack-ball scene opened in a test engine: input and UI wired, a 540 x 960
// screen, the store fresh; helpers to hold the finger and find the parts.
#pragma once

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/PreferenceStore.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiRender.h"
#include "stackball/GameUI.h"
#include "stackball/LevelSpawner.h"
#include "stackball/Player.h"
#include "stackball/ScoreManager.h"
#include "stackball/StackBallScene.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {

class StackTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine);
        engine->AddScene("StackBall", BuildStackBall);
        engine->AddScene("MainMenu", [](SceneBuild&) {});
        engine->AddScene("ModeSelection", [](SceneBuild&) {});
    }
    void TearDown() override {
        // A static switch outlives the engine, so a test that sets it must not pass it on.
        StackBallOptions::noDeadlyParts = false;
        engine.reset();
        ui::EventSystem::current().Reset();
        Input::Reset();
        EngineTest::TearDown();
    }
    // The level is stored before the load so that the new scene starts from it; 0 leaves the store
    // as it is. A failed assertion here leaves only this helper, not the calling test.
    void Open(int level = 0) {
        if (level > 0) PreferenceStore::Instance().SetInt("Level", level);
        engine->LoadScene("StackBall");
        Frames(1);
        player = engine->FindObjectOfType<Player>();
        spawner = engine->FindObjectOfType<LevelSpawner>();
        ui = engine->FindObjectOfType<GameUI>();
        ASSERT_TRUE(player && spawner && ui);
    }
    // Runs a frame after the press, so that press and release fall in different frames.
    void Press() {
        Input::FeedPointerDown(0, {270, 300});
        Frames(1);
    }
    void Release() {
        Input::FeedPointerUp(0);
        Frames(1);
    }
    void Tap() {
        Press();
        Release();
    }

    // Not owned, and set by Open: after a scene reload they point to destroyed objects until
    // looked up again.
    Player* player = nullptr;
    LevelSpawner* spawner = nullptr;
    GameUI* ui = nullptr;
};

}  // namespace sandsmash::testing
