// An engine with input and UI events wired, a 540 x 960 screen, and helpers
// that press and release a finger at screen pixels.
#pragma once

#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine);
        canvas = ui::CreateCanvas("Canvas");
    }
    void TearDown() override {
        ui::EventSystem::current().Reset();
        Input::Reset();
        EngineTest::TearDown();
    }
    void Down(Vec2 p, int finger = 0) {
        Input::FeedPointerDown(finger, p);
        Frames(1);
    }
    void MoveTo(Vec2 p, int finger = 0) {
        Input::FeedPointerMove(finger, p);
        Frames(1);
    }
    void Up(int finger = 0) {
        Input::FeedPointerUp(finger);
        Frames(1);
    }
    void Tap(Vec2 p) {
        Down(p);
        Up();
    }
    // A 200 x 200 (reference units) image centred at a reference position.
    ui::Image* Box(const std::string& name, Vec2 refCentre, GameObject* parent = nullptr) {
        ui::Image* img = ui::CreateImage(parent ? parent : canvas, name, Rgba::White());
        img->rect().Place({0, 0}, refCentre - Vec2{100, 100}, {200, 200});
        return img;
    }

    GameObject* canvas = nullptr;
};

}  // namespace sandsmash::testing
