/*
 * Runs coroutines and delayed calls in an engine that is stepped by hand, and checks in which
 * frame each part runs and what ends it. StartRoutine runs the body at once up to its first wait,
 * so counts include one step before any frame. Waits follow scaled time, while NextFrame follows
 * frames. The event tests at the end need no engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Time.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using testing::EngineTest;

class Sequencer : public Component {
public:
    // Each entry carries the frame number, so a test can tell when a step ran as well as that it
    // ran.
    std::vector<std::string> steps;

    Routine WaitTwice() {
        steps.push_back("start@" + std::to_string(Time::frameCount()));
        co_await Wait(1.0);
        steps.push_back("after1s@" + std::to_string(Time::frameCount()));
        co_await NextFrame();
        steps.push_back("nextframe@" + std::to_string(Time::frameCount()));
    }

    // Never finishes by itself, so only its owner or a stop call can end it.
    Routine Forever() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
    int ticks = 0;
};

using Routines = EngineTest;

TEST_F(Routines, RunToFirstWaitThenResumeOnScaledTime) {
    auto* s = GameObject::Create("s")->AddComponent<Sequencer>();
    s->StartRoutine(s->WaitTwice());
    EXPECT_EQ(s->steps, std::vector<std::string>{"start@0"});
    // Frames of 0.25 s: time reaches 1.0 at frame 4.
    Frames(4, 0.25f);
    EXPECT_EQ(s->steps, (std::vector<std::string>{"start@0", "after1s@4"}));
    Frames(1, 0.25f);
    EXPECT_EQ(s->steps.back(), "nextframe@5");
    EXPECT_EQ(engine->RunningRoutineCount(), 0);
}

TEST_F(Routines, TimeScaleZeroHoldsWaitsButNotFrames) {
    auto* s = GameObject::Create("s")->AddComponent<Sequencer>();
    engine->timeScale = 0;
    s->StartRoutine(s->WaitTwice());
    s->StartRoutine(s->Forever());
    Frames(120);
    EXPECT_EQ(s->steps.size(), 1u);
    // One tick when the routine starts plus one for each of the 120 frames.
    EXPECT_EQ(s->ticks, 121);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_GT(Time::unscaledDeltaTime(), 0.0f);
    engine->timeScale = 1;
    // Sixty frames make up the second of waiting and one more serves the NextFrame after it.
    Frames(61);
    EXPECT_EQ(s->steps.size(), 3u);
}

TEST_F(Routines, EndWithTheirOwnerOrOnStop) {
    auto* go = GameObject::Create("s");
    auto* s = go->AddComponent<Sequencer>();
    s->StartRoutine(s->Forever());
    Frames(3);
    EXPECT_EQ(s->ticks, 4);
    go->SetActive(false);  // deactivation ends routines
    go->SetActive(true);
    Frames(3);
    // Reactivating the object does not revive a routine that deactivation has ended.
    EXPECT_EQ(s->ticks, 4);

    s->StartRoutine(s->Forever());
    s->StopAllRoutines();
    Frames(2);
    // Only the tick made by StartRoutine itself is added, 4 + 1; the stop comes before any frame.
    EXPECT_EQ(s->ticks, 5);

    s->StartRoutine(s->Forever());
    Destroy(go);
    Frames(3);
    // Asks the engine rather than s, which was destroyed along with its object.
    EXPECT_EQ(engine->RunningRoutineCount(), 0);
}

TEST_F(Routines, RoutineThatDeactivatesItsOwnObjectStopsCleanly) {
    struct SelfOff : Component {
        Routine Run() {
            co_await Wait(0.5);
            // Ends the routine from within its own running step, so its state has to stay valid
            // until the next co_await.
            gameObject()->SetActive(false);
            reachedAfterOff = true;  // the current step finishes; no later step runs
            co_await NextFrame();
            resumedLater = true;
        }
        bool reachedAfterOff = false, resumedLater = false;
    };
    auto* c = GameObject::Create("x")->AddComponent<SelfOff>();
    c->StartRoutine(c->Run());
    Seconds(2);
    EXPECT_TRUE(c->reachedAfterOff);
    EXPECT_FALSE(c->resumedLater);
    EXPECT_FALSE(c->gameObject()->activeSelf());
}

TEST_F(Routines, DelayedCallsRunOnceAfterTheirDelayAndCanBeCancelled) {
    auto* s = GameObject::Create("s")->AddComponent<Sequencer>();
    int fired = 0, cancelled = 0;
    s->Invoke("Fire", 0.5f, [&] { ++fired; });
    s->Invoke("Never", 0.5f, [&] { ++cancelled; });
    EXPECT_TRUE(s->IsInvoking("Fire"));
    s->CancelInvoke("Never");
    // At 60 frames a second, 29 frames are about 0.483 s and still short of the delay; two more
    // reach about 0.517 s.
    Frames(29);
    EXPECT_EQ(fired, 0);
    Frames(2);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
    Frames(60);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(s->IsInvoking("Fire"));
}

TEST_F(Routines, FixedStepsFollowScaledTime) {
    struct Counter : Component {
        int steps = 0;
        float seenDelta = 0;
        void FixedUpdate() override {
            ++steps;
            // Inside a fixed step deltaTime gives the step length, not the length of the frame
            // around it.
            seenDelta = Time::deltaTime();
        }
    };
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    Frames(60);  // one second at 0.02 s per step
    // Allows one step either way, since rounding decides whether the last step still falls within
    // the second.
    EXPECT_NEAR(c->steps, 50, 1);
    EXPECT_FLOAT_EQ(c->seenDelta, 0.02f);
    engine->timeScale = 0;
    int before = c->steps;
    Frames(60);
    EXPECT_EQ(c->steps, before);
}

TEST(Event, ListenersRunInOrderAddedAndCanBeCleared) {
    Event<int> event;
    std::vector<int> seen;
    event.AddListener([&](int v) { seen.push_back(v * 10); });
    event.AddListener([&](int v) { seen.push_back(v * 100); });
    event.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{20, 200}));
    event.RemoveAllListeners();
    event.Invoke(3);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Event, AListenerMayReplaceTheListenersWhileInvoked) {
    Event<> event;
    int first = 0, replacement = 0;
    event.AddListener([&] {
        ++first;
        // Removes the listener that is running right now, so Invoke must not depend on the stored
        // list staying as it was.
        event.RemoveAllListeners();
        event.AddListener([&] { ++replacement; });
    });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(first, 1);
    // The replacement runs only in the second Invoke. Had the first one picked it up too, the
    // count would be 2.
    EXPECT_EQ(replacement, 1);
}

}  // namespace
}  // namespace sandsmash
