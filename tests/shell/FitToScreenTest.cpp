/*
 * Checks that FitToScreen scales a sprite to cover the view of an orthographic camera exactly, and
 * that it does so once, at the start, without following later changes of the screen size.
 */
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "shell/FitToScreen.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class FitToScreenTest : public testing::ShellTest {
protected:
    void TearDown() override {
        // The screen size is static state, so it is put back for the tests that follow.
        Screen::SetSize(540, 960);
        ShellTest::TearDown();
    }
};

TEST_F(FitToScreenTest, PortraitScreenWithCameraSizeFive) {
    Screen::SetSize(1080, 1920);
    GameObject* cam = engine->CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->orthographicSize = 5;
    GameObject* bg = engine->CreateObject("Background");
    auto* sr = bg->AddComponent<SpriteRenderer>();
    // A 200 x 400 pixel sprite at 100 pixels per unit: 2 x 4 units.
    sr->sprite = Sprite::Create(std::make_shared<Image>(200, 400), {0, 0, 200, 400}, {0.5f, 0.5f}, 100);
    bg->AddComponent<FitToScreen>();
    Frames(1);
    Vec3 s = bg->transform.localScale;
    // The view is 2 * 5 = 10 units high and 10 * 1080 / 1920 = 5.625 wide; dividing by the
    // sprite's 2 x 4 units gives the scales.
    EXPECT_FLOAT_EQ(s.x, 5.625f / 2);
    EXPECT_FLOAT_EQ(s.y, 10.0f / 4);
    EXPECT_FLOAT_EQ(s.z, 1);

    Screen::SetSize(1920, 1080);  // not followed later
    Frames(2);
    EXPECT_FLOAT_EQ(bg->transform.localScale.x, 5.625f / 2);
}

}  // namespace
}  // namespace sandsmash
