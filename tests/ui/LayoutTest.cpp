#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Layers.h"
#include "tests/ui/UiFixture.h"

namespace sandsmash::testing {
namespace {

// One screen size and width/height match, with the scale factor expected for them.
struct ScaleCase {
    int w, h;
    float match;
    float expected;
};

class CanvasScale : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CanvasScale, ScalesWithTheScreen) {
    const ScaleCase& c = GetParam();
    Screen::SetSize(c.w, c.h);
    auto* cv = canvas->GetComponent<ui::Canvas>();
    cv->scaleMode = ui::Canvas::ScaleMode::ScaleWithScreenSize;
    cv->matchWidthOrHeight = c.match;
    EXPECT_NEAR(cv->scaleFactor(), c.expected, 1e-4);
    // Canvas size is the screen size divided by the scale: 540 / 0.5 = 1080 units.
    EXPECT_NEAR(cv->size().x, c.w / c.expected, 1e-2);
}

// The screens' canvas fits the portrait reference: a tall phone gets a taller
// canvas, a landscape window a centred portrait column with bands at the sides.
TEST_F(UiTest, FitPortraitCanvasKeepsThePortraitLayoutOnAnyScreen) {
    struct Case {
        int w, h;
        float scale;
        Vec2 size;
    };
    auto* cv = canvas->GetComponent<ui::Canvas>();
    EXPECT_EQ(cv->scaleMode, ui::Canvas::ScaleMode::FitPortrait);  // what CreateCanvas gives
    // The scale is the smaller of w / 1080 and h / 1920. For 480 x 800 that is min(0.444, 0.417),
    // so the height fills 1920 units and the width becomes 480 / 0.41667 = 1152. At 1280 x 720 the
    // full width would be 3413 units, but the canvas stops at 1440, which is 540 pixels with 370
    // left free on each side.
    for (const Case& c : {Case{540, 960, 0.5f, {1080, 1920}}, Case{1080, 2340, 1.0f, {1080, 2340}},
                          Case{480, 800, 800.0f / 1920, {1152, 1920}}, Case{1280, 720, 0.375f, {1440, 1920}}}) {
        Screen::SetSize(c.w, c.h);
        EXPECT_NEAR(cv->scaleFactor(), c.scale, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(cv->size().x, c.size.x, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(cv->size().y, c.size.y, 0.5f) << c.w << "x" << c.h;
        // A full-canvas panel is centred on the screen.
        ui::Image* img = ui::CreatePanel(canvas, "Panel", Rgba::White());
        const RectF r = img->rect().ScreenRect();
        EXPECT_NEAR(r.x + r.width * 0.5f, c.w * 0.5f, 0.5f);
        EXPECT_NEAR(r.height, float(c.h), 0.5f);
        // At most the screen width, not equal to it, because the landscape case leaves side bands.
        EXPECT_LE(r.width, float(c.w) + 0.5f);
        // Removed at once, so the next screen size starts with an empty canvas.
        Engine::Current()->DestroyImmediate(img->gameObject());
    }
}

// Where the screen's density is known, a unit is never more than half a dp: a
// phone shows the layout at its fitted scale, a large window or tablet gets a
// larger canvas instead of larger controls. Unknown, the fit alone decides.
TEST_F(UiTest, FitPortraitCanvasSizesByPhysicalSize) {
    struct Case {
        int w, h;
        float ratio;
        float scale;
        float pixelsPerDp;
    };
    auto* cv = canvas->GetComponent<ui::Canvas>();
    cv->followsScreen = true;  // the rule for each screen, not for the first one
    for (const Case& c : {Case{540, 960, 1, 0.5f, 1}, Case{1080, 2340, 3, 1.0f, 3},
                          Case{1170, 2532, 3, 1170.0f / 1080, 3}, Case{1080, 2340, 1, 0.5f, 1},
                          Case{1640, 2360, 2, 1.0f, 2}, Case{1280, 720, 1, 0.375f, 1},
                          Case{1080, 2340, 0, 1.0f, 3}, Case{540, 960, 0, 0.5f, 1.5f},
                          // Phones on their side keep a third of a dp per unit.
                          Case{2340, 1080, 3, 1.0f, 3}, Case{2532, 1170, 3, 1.0f, 3}, Case{1560, 720, 2, 2.0f / 3, 2},
                          Case{2340, 1080, 0, 0.5625f, 1.6875f}}) {
        Screen::SetSize(c.w, c.h);
        Screen::SetPixelRatio(c.ratio);
        EXPECT_NEAR(cv->scaleFactor(), c.scale, 1e-4) << c.w << "x" << c.h << "@" << c.ratio;
        EXPECT_NEAR(ui::Canvas::PortraitScale(), c.scale, 1e-4) << c.w << "x" << c.h << "@" << c.ratio;
        EXPECT_NEAR(ui::PixelsPerDp(), c.pixelsPerDp, 1e-4) << c.w << "x" << c.h << "@" << c.ratio;
        // A phone on its side gets a canvas as wide as the screen; others the portrait column.
        const bool sideways = c.ratio > 0 && c.w > c.h && c.h / c.ratio < 640;
        EXPECT_EQ(ui::Canvas::SidewaysPhone(), sideways) << c.w << "x" << c.h << "@" << c.ratio;
        EXPECT_NEAR(cv->size().x, sideways ? c.w / c.scale : std::min(c.w / c.scale, c.h / c.scale * 0.75f), 0.5f)
            << c.w << "x" << c.h << "@" << c.ratio;
        // The minimums hold on every phone of at least 360 x 640 dp, held either way.
        if (c.ratio > 0 && std::min(c.w, c.h) / c.ratio >= 360 && std::max(c.w, c.h) / c.ratio >= 640) {
            EXPECT_GE(ui::kMinTouch * cv->scaleFactor() / c.ratio, 44 - 1e-3f);
            EXPECT_GE(ui::kMinText * cv->scaleFactor() / c.ratio, 12 - 1e-3f);
        }
    }
    Screen::SetPixelRatio(0);
}

// A screen is arranged for the phone's way round when built: turned later, its
// canvas keeps the rule it was built for (upright: the fitted portrait column),
// while a screen built after the turn gets the sideways canvas.
TEST_F(UiTest, ACanvasKeepsTheRuleOfTheScreenItWasBuiltFor) {
    Screen::SetSize(1080, 2340);
    Screen::SetPixelRatio(3);
    auto* upright = canvas->GetComponent<ui::Canvas>();
    EXPECT_NEAR(upright->scaleFactor(), 1.0f, 1e-4);
    Screen::SetSize(2340, 1080);
    EXPECT_NEAR(upright->scaleFactor(), 1080.0f / 1920, 1e-4);
    EXPECT_NEAR(upright->size().x, 1920 * 0.75f, 0.5f);
    auto* turned = ui::CreateCanvas("Turned")->GetComponent<ui::Canvas>();
    EXPECT_NEAR(turned->scaleFactor(), 1.0f, 1e-4);
    EXPECT_NEAR(turned->size().x, 2340, 0.5f);
    // Turned back upright, the sideways screen shows whole, fitted to the width.
    Screen::SetSize(1080, 2340);
    EXPECT_NEAR(turned->scaleFactor(), 1080.0f / 2340, 1e-4);
    EXPECT_NEAR(turned->size().x, 2340, 0.5f);
    EXPECT_NEAR(turned->size().y, 1080, 0.5f);
    EXPECT_NEAR(upright->scaleFactor(), 1.0f, 1e-4);
    Screen::SetPixelRatio(0);
}

INSTANTIATE_TEST_SUITE_P(Screens, CanvasScale,
                         ::testing::Values(ScaleCase{540, 960, 0.5f, 0.5f},     // half the reference
                                           ScaleCase{1080, 1920, 0.0f, 1.0f},  // the reference itself
                                           ScaleCase{1080, 960, 0.0f, 1.0f},   // width matched
                                           ScaleCase{1080, 960, 1.0f, 0.5f},   // height matched
                                           ScaleCase{1080, 960, 0.5f, 0.70710678f}),
                         [](const auto& info) {
                             const ScaleCase& c = info.param;
                             return std::to_string(c.w) + "x" + std::to_string(c.h) + "_match" +
                                    std::to_string(static_cast<int>(c.match * 100));
                         });

TEST_F(UiTest, StretchedChildInsetsByMarginsInScreenPixels) {
    ui::Image* img = ui::CreatePanel(canvas, "Panel", Rgba::White());
    // The second margin is the bottom one and the last the top one: 80 units put the lower edge at
    // 40 pixels, and 80 + 120 units take 100 pixels off the height.
    img->rect().Stretch(40, 80, 40, 120);  // reference units; the screen is at half scale
    RectF r = img->rect().ScreenRect();
    EXPECT_NEAR(r.x, 20, 1e-3);
    EXPECT_NEAR(r.y, 40, 1e-3);
    EXPECT_NEAR(r.width, 540 - 40, 1e-3);
    EXPECT_NEAR(r.height, 960 - 100, 1e-3);
}

TEST_F(UiTest, PlaceAnchorsAndPivotsAtThePoint) {
    ui::Image* img = ui::CreateImage(canvas, "Title", Rgba::White());
    // The pivot takes the anchor's place, so the offset applies to the middle of the top edge: 100
    // units down is 50 pixels, and the left edge lies 600 / 2 * 0.5 = 150 pixels from the centre.
    img->rect().Place({0.5f, 1}, {0, -100}, {600, 200});  // hangs 100 below the top centre
    RectF r = img->rect().ScreenRect();
    EXPECT_NEAR(r.x, 270 - 150, 1e-3);
    EXPECT_NEAR(r.y + r.height, 960 - 50, 1e-3);
    EXPECT_NEAR(r.height, 100, 1e-3);
}

TEST_F(UiTest, ChildrenFollowParentScaleAndRotation) {
    ui::Image* parent = ui::CreateImage(canvas, "Parent", Rgba::White());
    parent->rect().Place({0.5f, 0.5f}, {0, 0}, {200, 200});  // pivot at the screen centre
    parent->transform().localScale = {2, 2, 1};
    ui::Image* child = ui::CreateImage(parent->gameObject(), "Child", Rgba::White());
    child->rect().Anchor({1, 0.5f}).Size(20, 20);  // centred on the parent's right edge
    Vec2 c = child->rect().ScreenCenter();
    EXPECT_NEAR(c.x, 270 + 100, 1e-3);  // 100 ref units right at scale 2, half screen scale
    EXPECT_NEAR(c.y, 480, 1e-3);

    // A quarter turn about z carries +x to +y, so the child moves from the right of the centre to
    // above it at the same distance of 100 pixels.
    parent->transform().localRotation = Quat::Euler(0, 0, 90);
    c = child->rect().ScreenCenter();
    EXPECT_NEAR(c.x, 270, 1e-2);
    EXPECT_NEAR(c.y, 480 + 100, 1e-2);
}

TEST_F(UiTest, SizeKeepsSpreadAnchors) {
    ui::Image* img = ui::CreateImage(canvas, "Bar", Rgba::White());
    // The anchors span the canvas width of 1080, and sizeDelta is what gets added to that span, so
    // a width of 1000 is stored as -80.
    img->rect().Anchors({0, 0.5f}, {1, 0.5f}).Size(1000, 50);
    EXPECT_NEAR(img->rect().size().x, 1000, 1e-3);
    EXPECT_NEAR(img->rect().sizeDelta.x, 1000 - 1080, 1e-3);
}

TEST_F(UiTest, UiObjectsSitOnTheUiLayer) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    EXPECT_EQ(b->gameObject()->layer, LayerMask::NameToLayer("UI"));
    EXPECT_EQ(b->gameObject()->FindChild("Text")->layer, 5);
}

TEST_F(UiTest, GraphicsMadeByHandJoinTheUiLayer) {
    GameObject* go = GameObject::Create("Plain", canvas);
    go->AddComponent<ui::Image>();
    EXPECT_EQ(go->layer, LayerMask::kUI);
    GameObject* water = GameObject::Create("Water", canvas);
    // Set before the graphic is added, because adding one moves an object still on its default
    // layer to the UI layer.
    water->layer = LayerMask::kWater;
    water->AddComponent<ui::Text>();
    EXPECT_EQ(water->layer, LayerMask::kWater);  // a chosen layer stays
}

TEST_F(UiTest, BatchDrawsParentsBeforeChildrenAndCanvasesBySortingOrder) {
    // This canvas and its image are made before the others yet come last in the list, so creation
    // order does not decide between canvases.
    GameObject* top = ui::CreateCanvas("Top", 10);
    ui::Image* a = ui::CreateImage(top, "OnTop", Rgba::Hex(0xFF0000));
    ui::Image* b = ui::CreateImage(canvas, "Below", Rgba::Hex(0x00FF00));
    ui::Image* c = ui::CreateImage(b->gameObject(), "BelowChild", Rgba::Hex(0x0000FF));
    std::vector<ui::DrawItem> items;
    ui::CollectGraphics(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].graphic, b);
    EXPECT_EQ(items[1].graphic, c);
    EXPECT_EQ(items[2].graphic, a);

    UiBatch batch;
    ui::BuildUiBatch(batch);
    // Each image gives 4 vertices, so index 8 is the first vertex of the third image drawn, the
    // red one on the top canvas.
    EXPECT_EQ(batch.vertices.size(), 12u);
    EXPECT_EQ(batch.vertices[8].color, (Rgba8{255, 0, 0, 255}));
}

TEST_F(UiTest, CanvasGroupFadesItsSubtree) {
    ui::Image* panel = ui::CreatePanel(canvas, "Panel", Rgba::White());
    auto* group = panel->gameObject()->AddComponent<ui::CanvasGroup>();
    group->alpha = 0.5f;
    ui::CreateImage(panel->gameObject(), "Inner", Rgba::White());
    UiBatch batch;
    ui::BuildUiBatch(batch);
    ASSERT_EQ(batch.vertices.size(), 8u);
    // Vertices 4 to 7 belong to the inner image, whose own colour is opaque. The group's 0.5 gives
    // 127.5, rounded to 128.
    EXPECT_EQ(batch.vertices[4].color.a, 128);
}

}  // namespace
}  // namespace sandsmash::testing
