#include <gtest/gtest.h>

#include "gamekit/Panels.h"
#include "tests/ui/UiFixture.h"

namespace sandsmash {
namespace {

using PanelsTest = testing::UiTest;

// Whether a tap on a result reaches the game behind it: stack ball's retry is a
// tap anywhere, planet smash's panel stops the weapons firing.
struct TouchCase {
    const char* name;
    kit::ResultPanelParts panel;
    bool cardBlocks;
    bool overCardBlocked, besideCardBlocked;
};
const TouchCase kTouchCases[] = {
    {"no shade, card lets taps through", {.name = "P"}, false, false, false},
    {"shade of its own that lets taps through", {.name = "P", .shade = {0, 0, 0, 0.4f}, .shadeName = "Dim", .shadeBlocksTouches = false},
     false, false, false},
    {"the panel is the shade", {.name = "P", .shade = {0, 0, 0, 0.4f}}, true, true, true},
    {"no shade, a card that stops taps", {.name = "P"}, true, true, false},
};

TEST_F(PanelsTest, AResultLetsTapsThroughToTheGameOnlyWhereNothingOfItStopsThem) {
    for (const TouchCase& c : kTouchCases) {
        SCOPED_TRACE(c.name);
        GameObject* panel = kit::ResultPanel(canvas, c.panel);
        kit::ResultCard(panel, {.size = {600, 400}, .blocksTouches = c.cardBlocks, .title = "DONE", .titleBox = {500, 100}});
        auto& es = ui::EventSystem::current();
        Down({270, 480});  // the card's middle
        EXPECT_EQ(es.IsPointerOverGameObject(0), c.overCardBlocked);
        Up();
        Down({270, 900});  // beside the card
        EXPECT_EQ(es.IsPointerOverGameObject(0), c.besideCardBlocked);
        Up();
        Destroy(panel);
        Frames(1);
    }
}

TEST_F(PanelsTest, TheHomeButtonGoesHomeOnAPressAndDoesNothingOnceItsScreenIsGone) {
    struct Screen : Component {
        int homes = 0;
    };
    auto* screen = GameObject::Create("Screen")->AddComponent<Screen>();
    ui::Button* home = kit::HomeButton(canvas, {.offset = {40, -ui::kBannerRoom - 20},
                                                .home = ui::Call(screen, [](Screen& s) { ++s.homes; })});
    EXPECT_EQ(home->gameObject()->name, "HomeButton");
    // Its centre on a 540 x 960 screen (half the 1080 x 1920 reference), from the top.
    const float centre = (ui::kBannerRoom + 20 + ui::kMinTouch / 2) / 2;
    const Vec2 press{(40 + ui::kMinTouch / 2) / 2, 960 - centre};
    Tap(press);
    EXPECT_EQ(screen->homes, 1);
    EXPECT_GE(centre - ui::kMinTouch / 4, ui::kBannerRoom / 2) << "the button lies under the banner's room";
    Destroy(screen->gameObject());
    Frames(1);
    Tap(press);  // no crash, nothing to call
}

}  // namespace
}  // namespace sandsmash
