// How often a plain hold wins a level: the real scene on seeded towers, the
// finger put down at a seeded moment within one turn of the column and held
// until the ball dies or lands on the platform. The first levels must be won
// this way on most towers; later levels must not be.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "engine/core/Random.h"
#include "tests/stackball/StackFixture.h"

namespace sandsmash::testing {
namespace {

class PlainHoldTest : public StackTest {
protected:
    // Plays `towers` towers of `level` from seeds 1, 2, ...; whether each was won.
    std::vector<int> Won(int level, int towers) {
        std::vector<int> won;
        for (int n = 1; n <= towers; ++n) {
            Random::InitState(uint32_t(7919 * n));
            RandomSource moment(uint32_t(104729 * n));
            const float press = moment.Range(0.3f, 0.3f + 3.6f);  // a full turn of the column
            Open(level);
            Seconds(press);
            Input::FeedPointerDown(0, {270, 300});
            const bool ended = engine->RunUntil(
                [&] { return player->playerState == PlayerState::Died || player->playerState == PlayerState::Finish; },
                60 * (8 + level / 10));
            Input::FeedPointerUp(0);
            Frames(1);
            EXPECT_TRUE(ended) << "level " << level << " tower " << n << " neither died nor finished";
            won.push_back(player->playerState == PlayerState::Finish);
        }
        return won;
    }
    static int Count(const std::vector<int>& won, size_t first) {
        return std::accumulate(won.begin(), won.begin() + long(std::min(first, won.size())), 0);
    }
};

// A first level nearly free of dark parts is won on (almost) every tower. The
// bounds are the 7 of 10 asked for and 14 of 20; with a per-tower chance of
// winning of 0.95 a tower set fails them with a chance of 0.001 and 0.00003
// (binomial), so only a level that lost its ease fails here.
TEST_F(PlainHoldTest, PlainHoldWinsTheFirstLevelOnMostTowers) {
    const std::vector<int> won = Won(1, 20);
    std::printf("plain hold, level 1: %d of 10 and %d of 20 towers won\n", Count(won, 10), Count(won, 20));
    EXPECT_GE(Count(won, 10), 7);
    EXPECT_GE(Count(won, 20), 14);
}

// The figure of the difficulty curve (run by hand with --gtest_also_run_disabled_tests).
TEST_F(PlainHoldTest, DISABLED_PlainHoldWinsByLevel) {
    for (int level : {1, 2, 3, 4, 5, 7, 10, 13, 16, 20, 21, 30, 51, 101}) {
        const std::vector<int> won = Won(level, 20);
        std::printf("plain hold, level %d: %d of 20 towers won\n", level, Count(won, 20));
    }
}

}  // namespace
}  // namespace sandsmash::testing
