// A game scene under test on a headless 540 x 960 window: replay scripts drive
// it through the input and UI layers, and a frame is drawn only when a script
// asks for a screenshot (drawing is slow on a software rasteriser). A template
// over the fixture base, since the games' scene tests build on different ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/Replay.h"
#include "engine/render/Image.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/UiBatch.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRender.h"

namespace sandsmash::testing {

// How one replay script runs.
struct ReplayRun {
    std::string file = "scene.replay";  // names the script in parse errors
    int maxFrames = 60 * 60;
    std::function<bool()> done;  // ends the run early once it holds
    bool settleFrame = true;     // one more frame after the script ends
};

template <class Base>
class SceneReplayTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        WindowDef def;
        def.headless = true;
        def.width = 540;
        def.height = 960;
        std::string error;
        window = Window::Open(def, &error);
        ASSERT_TRUE(window) << error;
        window->UpdateScreenSize();
        renderer = std::make_unique<Renderer>(window->gles());
        ASSERT_TRUE(renderer->ok());
    }
    void TearDown() override {
        this->engine.reset();
        renderer.reset();
        window.reset();
        Input::Reset();
        Base::TearDown();
    }

    // Wires input (fed by `replay`), the UI and screenshot drawing into the engine.
    void InstallReplay() {
        replay = std::make_unique<ReplayPlayer>(ReplayScript{});
        ui::InstallInputAndUi(*this->engine, [this] {
            if (!replay->Step(1.0f / 60.0f, {float(Screen::width()), float(Screen::height())}))
                ADD_FAILURE() << replay->error();
        });
        this->engine->render = [this] {
            if (pendingShot.empty()) return;
            ui::RenderFrame(*renderer, batch);
            shot = renderer->ReadPixels();
            Png::Write(pendingShot, *shot);
            pendingShot.clear();
        };
    }

    // Plays a script to its end (or `run.done`); "click NAME" taps the middle
    // of the active UI element of that name, screenshots land in `shot`.
    void RunReplay(const std::string& text, const ReplayRun& run = {}) {
        ReplayScript script;
        std::string error;
        ASSERT_TRUE(ReplayScript::Parse(text, run.file, script, error)) << error;
        replay = std::make_unique<ReplayPlayer>(std::move(script));
        replay->onCommand = [this](const ReplayCommand& c, std::string& why) {
            if (c.kind == ReplayCommand::Kind::Screenshot) {
                pendingShot = c.text;
                return true;
            }
            if (c.kind == ReplayCommand::Kind::Size) {
                window->SetSize(static_cast<int>(c.x), static_cast<int>(c.y));
                return true;
            }
            if (c.kind == ReplayCommand::Kind::Click) {
                ui::RectTransform* rect = ClickTarget(c.text);
                if (!rect) {
                    why = "no active UI element named " + c.text;
                    return false;
                }
                replay->TapPixels(rect->ScreenCenter());
                return true;
            }
            return false;
        };
        const std::function<bool()>& done = run.done;
        ASSERT_TRUE(this->engine->RunUntil(
            [&] { return replay->finished() || replay->failed() || (done && done()); }, run.maxFrames));
        if (run.settleFrame) this->Frames(1);
        ASSERT_FALSE(replay->failed()) << replay->error();
    }

    // SANDSMASH_SHOT_DIR keeps the pictures for a look; they go to the test's temp folder otherwise.
    std::string ShotPath(const char* name) const {
        const char* dir = std::getenv("SANDSMASH_SHOT_DIR");
        return dir ? (std::filesystem::path(dir) / name).string() : this->temp->File(name);
    }

    // The element a click taps: by name or path through Engine::Find, or, with
    // `clickAnyObjectNamed`, the first active object of that name that has a
    // RectTransform (for scenes where an inactive object may share the name).
    ui::RectTransform* ClickTarget(const std::string& name) {
        if (clickAnyObjectNamed) {
            GameObject* found = nullptr;
            this->engine->ForEachObject([&](GameObject& go) {
                if (!found && go.name == name && go.activeInHierarchy() && go.GetComponent<ui::RectTransform>())
                    found = &go;
            });
            return found ? found->GetComponent<ui::RectTransform>() : nullptr;
        }
        GameObject* go = this->engine->Find(name);
        return go && go->activeInHierarchy() ? go->GetComponent<ui::RectTransform>() : nullptr;
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<ReplayPlayer> replay;
    UiBatch batch;
    std::string pendingShot;
    std::shared_ptr<Image> shot;  // the last screenshot taken
    bool clickAnyObjectNamed = false;
};

}  // namespace sandsmash::testing
