/*
 * Drives the input state by hand: Feed calls hand over events, Step begins the frame in which they
 * show, and the tests then read touches, mouse buttons, axes, the pointer path and keys. That
 * state is static and outlives a test, so the fixture resets it on both sides of each one. Downs,
 * ups and a touch's Began and Ended last a single frame, which is why many tests step again to see
 * the held or cleared state. A table at the end checks how key names resolve.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/input/Input.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/CaseName.h"

namespace sandsmash::testing {
namespace {

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        EngineTest::TearDown();
    }
    void Step() { Input::BeginFrame(1.0f / 60); }
};

TEST_F(InputTest, TouchGoesThroughItsPhases) {
    Input::FeedPointerDown(0, {100, 200});
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{0, 0}));
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::FeedPointerMove(0, {110, 195});
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is the travel since the last frame: from (100, 200) to (110, 195) is (10, -5).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{10, -5}));
    Input::FeedPointerUp(0);
    Step();
    // An ended touch is still listed for one frame so that readers can see it end. The step after
    // that drops it.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, PressAndReleaseFedTogetherSpanTwoFrames) {
    // Both events arrive before a frame begins. The release is held over to the next frame,
    // otherwise a quick tap would show no press or no release.
    Input::FeedPointerDown(0, {5, 5});
    Input::FeedPointerUp(0);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    Step();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, MouseActsAsTheFirstTouch) {
    Input::FeedMouseButton(0, true, {40, 60});
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Input::FeedMouseMove({50, 60});
    Step();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The move from x 40 to 50 is 10 pixels and reads as 1.0, so the axis is a tenth of the pixel
    // travel.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f);
    Input::FeedMouseButton(0, false, {50, 60});
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

// Everything a quick drag brings between two frames stays in the pointer's
// path, in order, for the lead finger and for the mouse alike.
TEST_F(InputTest, ThePointerPathHoldsEveryPositionOfTheFrame) {
    using Path = std::vector<Vec2>;
    Input::FeedPointerDown(0, {10, 10});
    Input::FeedPointerMove(0, {60, 20});
    Input::FeedPointerMove(0, {120, 10});
    Input::FeedPointerDown(3, {500, 500});  // not the lead finger
    Input::FeedPointerMove(3, {510, 500});
    Step();
    // Finger 0 leads because its id is lower than 3. The press position opens the path, and finger
    // 3's points stay out of it.
    EXPECT_EQ(Input::pointerPath(), (Path{{10, 10}, {60, 20}, {120, 10}}));
    EXPECT_EQ(Input::mousePosition(), (Vec2{120, 10}));
    Step();
    EXPECT_TRUE(Input::pointerPath().empty()) << "nothing moved";
    Input::FeedPointerMove(0, {130, 10});
    Input::FeedPointerUp(0);
    Input::FeedPointerUp(3);
    Step();
    // The path starts afresh each frame: the earlier end point (120, 10) is not repeated, and the
    // release adds no point of its own.
    EXPECT_EQ(Input::pointerPath(), (Path{{130, 10}}));
    // Lets the lifted fingers go before the mouse takes over as the pointer.
    Step();
    Input::FeedMouseMove({5, 5});
    Input::FeedMouseButton(0, true, {5, 5});
    Input::FeedMouseMove({40, 25});
    Step();
    // The button press adds its own position, so (5, 5) stands twice: once for the move and once
    // for the press.
    EXPECT_EQ(Input::pointerPath(), (Path{{5, 5}, {5, 5}, {40, 25}}));
    EXPECT_EQ(Input::pointerPath().back(), Input::mousePosition());
}

TEST_F(InputTest, LowestFingerDrivesTheMouse) {
    // Finger 2 is fed first on purpose: the lead goes to the lowest id, not to the first finger
    // down.
    Input::FeedPointerDown(2, {300, 300});
    Input::FeedPointerDown(1, {100, 100});
    Step();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::mousePosition(), (Vec2{100, 100}));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);  // a new press does not jump the axis
    Input::FeedPointerUp(1);
    Input::FeedPointerUp(2);
    Step();
    Step();
    EXPECT_EQ(Input::mousePosition(), (Vec2{100, 100}));  // stays where the touch left it
}

TEST_F(InputTest, SecondaryButtonAndWheel) {
    Input::FeedMouseButton(1, true, {10, 10});
    Input::FeedWheel({0, -2});
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_EQ(Input::touchCount(), 0);  // only the primary button is a touch
    EXPECT_EQ(Input::mouseScrollDelta(), (Vec2{0, -2}));
    // The wheel axis is scaled by a tenth as well: -2 notches read as -0.2.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), -0.2f);
    Step();
    EXPECT_TRUE(Input::GetMouseButton(1));
    // Scroll lasts for one frame, unlike the button, which stays held until its release is fed.
    EXPECT_EQ(Input::mouseScrollDelta(), (Vec2{0, 0}));
}

TEST_F(InputTest, KeysGoDownOnceAndStayHeld) {
    Input::FeedKey(KeyCode::R, true);
    Step();
    EXPECT_TRUE(Input::GetKeyDown("r"));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::R));
    Step();
    EXPECT_FALSE(Input::GetKeyDown("r"));
    EXPECT_TRUE(Input::GetKey("R"));
    Input::FeedKey(KeyCode::R, false);
    Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::R));
}

TEST_F(InputTest, UnknownKeyNameLogsOnce) {
    EXPECT_FALSE(Input::GetKeyDown("hyper"));
    // Asking again fails again but adds no second log line, so polling a wrong name every frame
    // does not flood the log.
    EXPECT_FALSE(Input::GetKeyDown("hyper"));
    EXPECT_EQ(log->Count("Input Key named: hyper is unknown"), 1);
}

struct NameCase {
    const char* name;
    KeyCode code;
};
class KeyNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(KeyNames, Resolve) { EXPECT_EQ(KeyCodeFromName(GetParam().name), GetParam().code); }
// Upper and lower case resolve alike, and a name may be spaced or run together, as "left shift"
// and "LeftControl" are. A bare digit gives the Alpha key, and an unknown name gives
// KeyCode::None.
INSTANTIATE_TEST_SUITE_P(Table, KeyNames,
                         ::testing::Values(NameCase{"r", KeyCode::R}, NameCase{"R", KeyCode::R},
                                           NameCase{"space", KeyCode::Space}, NameCase{"Space", KeyCode::Space},
                                           NameCase{"left shift", KeyCode::LeftShift},
                                           NameCase{"LeftControl", KeyCode::LeftControl},
                                           NameCase{"1", KeyCode::Alpha1}, NameCase{"escape", KeyCode::Escape},
                                           NameCase{"up", KeyCode::UpArrow}, NameCase{"f12", KeyCode::F12},
                                           NameCase{"back", KeyCode::Back},
                                           NameCase{"nope", KeyCode::None}),
                         [](const auto& info) { return CaseName(std::string("key ") + info.param.name); });

}  // namespace
}  // namespace sandsmash::testing
