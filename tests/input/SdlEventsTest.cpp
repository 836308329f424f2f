// The SDL event pump as the browser feeds it too: SDL's browser backend reports
// touches as SDL_FINGER* events in 0..1 of the canvas, plus mouse copies of
// them, and keys and the mouse as on the desktop.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/input/Input.h"
#include "engine/input/SdlEvents.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class SdlEventsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Input::Reset();
        ResetSdlFingers();
    }
    void TearDown() override {
        Input::Reset();
        ResetSdlFingers();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        EngineTest::TearDown();
    }
    static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    // Without a window the drawable is 1 x 1, so positions are the fractions
    // themselves, flipped to the bottom-left origin.
    SdlPumpResult Frame() {
        SdlPumpResult out;
        PumpSdlEvents(nullptr, out);
        Input::BeginFrame(1.0f / 60);
        return out;
    }
    static void ExpectTouch(int fingerId, Vec2 at, TouchPhase phase) {
        const Touch* t = Input::FindTouch(fingerId);
        ASSERT_NE(t, nullptr) << "finger " << fingerId;
        EXPECT_FLOAT_EQ(t->position.x, at.x) << "finger " << fingerId;
        EXPECT_FLOAT_EQ(t->position.y, at.y) << "finger " << fingerId;
        EXPECT_EQ(t->phase, phase) << "finger " << fingerId;
    }
};

TEST_F(SdlEventsTest, FingersBecomeTouchesWithSmallReusedIds) {
    Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.75f);
    Finger(SDL_FINGERDOWN, 4242, 0.5f, 0.5f);
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    ExpectTouch(0, {0.25f, 0.25f}, TouchPhase::Began);
    ExpectTouch(1, {0.5f, 0.5f}, TouchPhase::Began);

    Finger(SDL_FINGERMOTION, 9001, 0.375f, 0.5f);
    Finger(SDL_FINGERMOTION, 4242, 0.625f, 0.25f);
    Frame();
    ExpectTouch(0, {0.375f, 0.5f}, TouchPhase::Moved);
    ExpectTouch(1, {0.625f, 0.75f}, TouchPhase::Moved);

    Finger(SDL_FINGERUP, 9001, 0.5f, 0.5f);  // ends where it was lifted
    Frame();
    ExpectTouch(0, {0.5f, 0.5f}, TouchPhase::Ended);
    ExpectTouch(1, {0.625f, 0.75f}, TouchPhase::Stationary);

    Finger(SDL_FINGERDOWN, 777, 0.125f, 0.875f);  // takes the lowest free id again
    Frame();
    ExpectTouch(0, {0.125f, 0.125f}, TouchPhase::Began);
    EXPECT_EQ(Input::touchCount(), 2);

    Finger(SDL_FINGERMOTION, 31337, 0.5f, 0.5f);  // a finger never put down
    Finger(SDL_FINGERUP, 31337, 0.5f, 0.5f);
    Frame();
    EXPECT_EQ(Input::FindTouch(2), nullptr);
}

TEST_F(SdlEventsTest, MouseCopiesOfTouchesAreSkippedAndTheRealMouseCounts) {
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&copy);
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::touchCount(), 0);

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.which = 0;
    down.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&down);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
}

TEST_F(SdlEventsTest, KeysWithoutRepeatsAndWindowEvents) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_r;
    SDL_PushEvent(&key);
    key.key.repeat = 1;  // held keys repeat: not a second press
    SDL_PushEvent(&key);
    SdlPumpResult out = Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::R));
    EXPECT_FALSE(out.resized);
    EXPECT_FALSE(out.quit);

    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_RESIZED;  // what the browser backend sends on resize and rotation
    SDL_PushEvent(&resize);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    out = Frame();
    EXPECT_TRUE(out.resized);
    EXPECT_TRUE(out.quit);
    EXPECT_TRUE(Input::GetKey(KeyCode::R));
}

}  // namespace
}  // namespace sandsmash::testing
