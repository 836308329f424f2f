#include <gtest/gtest.h>

#include "app/UiLookup.h"
#include "engine/core/GameObject.h"
#include "engine/render/Font.h"
#include "engine/render/Screen.h"
#include "engine/ui/UiBuilder.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class UiLookupTest : public EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        Fonts::Shutdown();
    }
};

// What the browser test reads: the smallest control a player can press and
// the smallest text on show; hidden, covered and faded elements do not count.
TEST_F(UiLookupTest, MeasureUiFindsTheSmallestControlAndTextOnShow) {
    Screen::SetSize(1080, 1920);  // one pixel a unit
    GameObject* canvas = ui::CreateCanvas("Canvas");
    ui::CreateButton(canvas, "Big", "BIG")->rect().Place({0.5f, 0.5f}, {0, 400}, {400, 200});
    ui::CreateButton(canvas, "Narrow", "N")->rect().Place({0.5f, 0.5f}, {0, 0}, {140, 300});
    ui::Button* hidden = ui::CreateButton(canvas, "Hidden", "H");
    hidden->rect().Place({0.5f, 0.5f}, {300, 0}, {40, 40});
    hidden->gameObject()->SetActive(false);
    ui::Button* covered = ui::CreateButton(canvas, "Covered", "C");
    covered->rect().Place({0.5f, 0.5f}, {0, -400}, {60, 60});
    ui::CreateImage(canvas, "Sheet", Rgba::White())->rect().Place({0.5f, 0.5f}, {0, -400}, {300, 300});
    ui::CreateText(canvas, "Small", "small", 30)->rect().Place({0.5f, 0.5f}, {0, -700}, {300, 60});
    ui::Text* faded = ui::CreateText(canvas, "Faded", "faded", 10);
    faded->color.a = 0;
    const UiMinimums m = MeasureUi(*engine);
    EXPECT_EQ(m.control, "Narrow");
    EXPECT_NEAR(m.controlWidth, 140, 0.5f);
    EXPECT_NEAR(m.controlHeight, 300, 0.5f);
    EXPECT_EQ(m.controls, 2);
    EXPECT_EQ(m.text, "Small \"small\"");
    EXPECT_NEAR(m.textPixels, 30, 0.5f);
}

}  // namespace
}  // namespace sandsmash::testing
