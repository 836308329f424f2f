#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "gamekit/TimedHint.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using TimedHintTest = testing::EngineTest;

// How a hint goes: by time, by the game's condition, or never; switched off or removed.
struct HintCase {
    const char* name;
    float seconds;
    bool withCondition;
    bool destroy;
    float conditionAt;  // seconds in when the condition turns true (withCondition only)
    float goneAt;       // seconds in when it should be gone (< 0: never in the run)
};
const HintCase kHintCases[] = {
    {"time only, switched off", 1.0f, false, false, 0, 1.0f},
    {"time only, removed", 1.0f, false, true, 0, 1.0f},
    {"the condition before the time", 4.0f, true, false, 0.5f, 0.5f},
    {"the time before the condition", 1.0f, true, true, 3.0f, 1.0f},
    {"condition only", 0, true, false, 2.0f, 2.0f},
    {"neither comes", 0, true, false, 99.0f, -1},
};

TEST_F(TimedHintTest, GoesAtTheTimeOrOnTheConditionWhicheverIsFirst) {
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE(c.name);
        GameObject* go = GameObject::Create("Hint");
        const Handle<GameObject> hint = go->handle();
        auto* h = go->AddComponent<kit::TimedHint>();
        h->seconds = c.seconds;
        h->destroy = c.destroy;
        float now = 0;
        if (c.withCondition) h->goneWhen = [&now, at = c.conditionAt] { return now >= at - 1e-4f; };
        const auto gone = [&] {
            const GameObject* g = hint.Get();
            return !g || !g->activeSelf();
        };
        const float dt = 1.0f / 60.0f;
        bool wasGone = false;
        for (int i = 0; i < 60 * 4; ++i) {
            now += dt;
            Frames(1, dt);
            const bool isGone = gone();
            // Gone within a frame of its moment, and never back.
            if (c.goneAt >= 0 && now >= c.goneAt + dt * 1.5f) {
                EXPECT_TRUE(isGone) << now;
            }
            if (c.goneAt < 0 || now < c.goneAt - dt * 1.5f) {
                EXPECT_FALSE(isGone) << now;
            }
            if (wasGone) {
                EXPECT_TRUE(isGone);
            }
            wasGone = isGone;
        }
        if (c.goneAt >= 0) {
            EXPECT_EQ(hint.Get() == nullptr, c.destroy);
        }
        if (GameObject* g = hint.Get()) Destroy(g);
        Frames(1);
    }
}

}  // namespace
}  // namespace sandsmash
