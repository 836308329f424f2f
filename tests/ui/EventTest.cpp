/*
 * Drives the UI event system with fed fingers and mouse input and checks what reaches buttons,
 * sliders and triggers. Each fixture helper feeds one change and runs a frame, so a press, a move
 * and a release are handled in separate frames. Pointer positions are screen pixels while layout
 * sizes are reference units, so a 600 x 200 button in the centre covers x 120 to 420 and y 430 to
 * 530 on screen.
 */
#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"

namespace sandsmash::testing {
namespace {

// Reference units are twice screen pixels on the 540 x 960 test screen.
Vec2 Px(Vec2 ref) { return ref * 0.5f; }

TEST_F(UiTest, RaycastListsTopmostFirstAndSkipsNonTargets) {
    ui::Image* back = Box("Back", {300, 300});
    ui::Image* front = Box("Front", {350, 300});
    ui::Image* ghost = Box("Ghost", {350, 300});
    // Ghost, Hidden and PassThrough each lie under the probed point, and each is left out for a
    // different reason: its own flag, an inactive object, or a CanvasGroup that lets rays through.
    ghost->raycastTarget = false;
    ui::Image* hidden = Box("Hidden", {350, 300});
    hidden->gameObject()->SetActive(false);
    GameObject* overlay = ui::CreateCanvas("Overlay", 5);
    ui::Image* top = Box("Top", {330, 300}, overlay);
    ui::Image* passThrough = Box("PassThrough", {330, 300}, overlay);
    passThrough->gameObject()->AddComponent<ui::CanvasGroup>()->blocksRaycasts = false;

    ui::PointerEventData data;
    // The point (340, 300) lies in all three boxes that count: Back spans x 200 to 400, Front 250
    // to 450 and Top 230 to 430.
    data.position = Px({340, 300});
    std::vector<ui::RaycastResult> hits;
    ui::EventSystem::current().RaycastAll(data, hits);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject, top->gameObject());
    EXPECT_EQ(hits[1].gameObject, front->gameObject());
    EXPECT_EQ(hits[2].gameObject, back->gameObject());
    // Between canvases the sorting order decides; within one canvas it is depth, where the later
    // sibling is higher.
    EXPECT_GT(hits[0].sortingOrder, hits[1].sortingOrder);
    EXPECT_GT(hits[1].depth, hits[2].depth);

    // Still on the screen, at pixel (500, 900), but outside each box. The same vector is passed
    // again, so this also shows that old hits do not stay in it.
    data.position = Px({1000, 1800});
    ui::EventSystem::current().RaycastAll(data, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(UiTest, ButtonClicksOnPressAndReleaseOverIt) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 200});
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });

    Tap({270, 480});
    EXPECT_EQ(clicks, 1);

    Down({270, 480});
    // y = 100 is well below the button's lower edge at 430, so the release does not count as a
    // click.
    MoveTo({270, 100});  // slides off before letting go
    Up();
    EXPECT_EQ(clicks, 1);

    b->interactable = false;
    Tap({270, 480});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ClickReachesTheButtonThroughItsLabel) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 200});
    // With the label as a raycast target, the topmost hit is a child without a click handler of
    // its own, and the click has to go up to the button.
    b->gameObject()->GetComponentInChildren<ui::Text>()->raycastTarget = true;  // the label is hit first
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Tap({270, 480});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, MousePressIsTheSameClickAsATouch) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 200});
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    // Button 0 is reported as a touch while held, which lets the UI treat mouse and finger alike.
    Input::FeedMouseButton(0, true, {270, 480});
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_TRUE(Input::touchFromMouse());
    Input::FeedMouseButton(0, false, {270, 480});
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, CanvasGroupThatIsNotInteractableStopsClicks) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 200});
    // The group sits on the canvas, an ancestor of the button, so the block has to be inherited.
    canvas->AddComponent<ui::CanvasGroup>()->interactable = false;
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Tap({270, 480});
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, SliderFollowsThePointerAndReportsChanges) {
    ui::Slider* s = ui::CreateSlider(canvas, "Music", 0, 1, 0.5f);
    s->rect().Place({0.5f, 0.5f}, {0, 0}, {800, 80});  // screen x 170..570 -> 70..470
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    // The track is 400 pixels wide from x = 70, so x = 370 is 0.75 of the way. The value jumps
    // there on the press, before any move.
    Down({70 + 400 * 0.75f, 480});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 0.75f, 1e-4);
    MoveTo({70 + 400 * 0.25f, 480});
    EXPECT_NEAR(s->value(), 0.25f, 1e-4);
    MoveTo({2000, 480});  // beyond the end clamps
    EXPECT_FLOAT_EQ(s->value(), 1.0f);
    Up();
    // One notice for the press and one for each of the two moves; the release adds none.
    EXPECT_EQ(seen.size(), 3u);

    // Changes the value silently, so the SetValue below finds 0.1 already in place and has nothing
    // to report.
    s->SetValueWithoutNotify(0.1f);
    EXPECT_EQ(seen.size(), 3u);
    s->SetValue(0.1f);  // unchanged: no notice
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(UiTest, SliderRoundsToWholeNumbersAndMovesItsFill) {
    ui::Slider* s = ui::CreateSlider(canvas, "Thickness", 1, 9, 1);
    s->wholeNumbers = true;
    s->SetValue(4.6f);
    EXPECT_FLOAT_EQ(s->value(), 5.0f);
    // The anchors are read after a frame has run. Value 5 on a range of 1 to 9 is (5 - 1) / (9 -
    // 1) = 0.5 of the track.
    Frames(1);
    EXPECT_NEAR(s->fillRect->anchorMax.x, 0.5f, 1e-5);
    EXPECT_NEAR(s->handleRect->anchorMin.x, 0.5f, 1e-5);
}

TEST_F(UiTest, EventTriggerRunsDownAndUpEntries) {
    // Centred on the screen, this box covers pixels 220 to 320 across and 430 to 530 up, so (10,
    // 10) further down is outside it.
    ui::Image* area = Box("Area", {540, 960});
    auto* trig = area->gameObject()->AddComponent<ui::EventTrigger>();
    std::vector<std::string> calls;
    trig->AddListener(ui::EventTriggerType::PointerDown, [&](ui::PointerEventData& d) {
        calls.push_back("down " + std::to_string(d.pointerId));
    });
    trig->AddListener(ui::EventTriggerType::PointerUp, [&](ui::PointerEventData& d) {
        calls.push_back("up " + std::to_string(d.pointerId));
    });
    Down({270, 480}, 2);
    Up(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"down 2", "up 2"}));

    // Released elsewhere: the press still gets its up.
    Down({270, 480});
    MoveTo({10, 10});
    Up();
    // Two calls from finger 2 and two from finger 0; the last is the up that came after the finger
    // had left the area.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3], "up 0");
}

TEST_F(UiTest, PointerOverUiPerFingerAndForTheMouse) {
    Box("Button", {540, 960});
    auto& es = ui::EventSystem::current();
    Input::FeedMouseMove({270, 480});
    Frames(1);
    EXPECT_TRUE(es.IsPointerOverGameObject());
    EXPECT_FALSE(es.IsPointerOverGameObject(1));  // no such finger

    // Finger 1 is in the corner off the box and finger 3 on it, so the answers per finger differ.
    // The call without an id then follows finger 1, although the mouse was last moved over the
    // box.
    Input::FeedPointerDown(1, {10, 10});
    Input::FeedPointerDown(3, {270, 480});
    Frames(1);
    EXPECT_FALSE(es.IsPointerOverGameObject(1));
    EXPECT_TRUE(es.IsPointerOverGameObject(3));
    EXPECT_FALSE(es.IsPointerOverGameObject());  // the lowest finger leads the mouse
}

TEST_F(UiTest, PressingSelectsAndPressingElsewhereDeselects) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 200});
    auto& es = ui::EventSystem::current();
    Tap({270, 480});
    EXPECT_EQ(es.currentSelectedGameObject(), b->gameObject());
    // The corner holds no UI element, and pressing there clears the selection.
    Tap({10, 10});
    EXPECT_EQ(es.currentSelectedGameObject(), nullptr);
}

TEST_F(UiTest, ButtonShowsPressedTintWhileHeld) {
    ui::Button* b = ui::CreateButton(canvas, "Play", "PLAY");
    b->rect().Place({0.5f, 0.5f}, {0, 0}, {600, 200});
    // Without a fade the tint reaches its target within the single frame that Down and Up run.
    b->colors.fadeDuration = 0;
    auto* bg = b->GetComponent<ui::Image>();
    Down({270, 480});
    EXPECT_EQ(bg->tint, b->colors.pressedColor);
    EXPECT_LT(b->rect().visualScale, 1.0f);
    Up();
    EXPECT_EQ(bg->tint, b->colors.normalColor);
}

}  // namespace
}  // namespace sandsmash::testing
