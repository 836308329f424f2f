// The window's frame pacing on a made-up clock: light frames are slept up to
// the refresh period, heavy ones and vsync-paced ones get no sleep.
#include <gtest/gtest.h>

#include "app/FramePacer.h"

namespace sandsmash::testing {
namespace {

struct FakeTime {
    double now = 100;
    double slept = 0;
};

// Runs `frames` frames of `work` seconds each; returns the average frame period.
double AveragePeriod(FakeTime& t, double hz, double work, int frames) {
    FramePacer pacer(hz, [&t] { return t.now; }, [&t](double s) {
        t.now += s;
        t.slept += s;
    });
    pacer.EndFrame();
    const double start = t.now;
    for (int i = 0; i < frames; ++i) {
        t.now += work;
        pacer.EndFrame();
    }
    return (t.now - start) / frames;
}

TEST(FramePacer, LightFramesAreSleptToTheRefreshRate) {
    FakeTime t;
    EXPECT_NEAR(AveragePeriod(t, 60, 0.002, 600), 1.0 / 60, 1e-4);  // 500 fps of work, 60 shown
    EXPECT_GT(t.slept, 8.0);
}

TEST(FramePacer, HeavyOrVsyncPacedFramesAreNotSlowedFurther) {
    for (double work : {1.0 / 60, 0.03}) {
        FakeTime t;
        EXPECT_NEAR(AveragePeriod(t, 60, work, 300), work, 1e-6) << work;
        EXPECT_LT(t.slept, 0.02) << work;
    }
}

TEST(FramePacer, AnUnknownRefreshRateMeansSixtyHertz) {
    EXPECT_NEAR(FramePacer(0).period(), 1.0 / 60, 1e-12);
    EXPECT_NEAR(FramePacer(144).period(), 1.0 / 144, 1e-12);
}

}  // namespace
}  // namespace sandsmash::testing
