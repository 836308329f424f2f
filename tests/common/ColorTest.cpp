/*
 * Checks color blending, value curves and gradients against results worked out by hand. Each test
 * builds its own values, so nothing is shared and the order of the tests is free. Blends are
 * compared with a float tolerance, while colors held at an end or a step must match their key
 * exactly.
 */
#include <gtest/gtest.h>

#include "common/Color.h"

namespace sandsmash {
namespace {

TEST(Rgba, LerpBlendsAllFourChannelsWithClampedWeight) {
    Rgba a{0, 0.2f, 1, 0}, b{1, 0.6f, 0, 1};
    Rgba mid = Rgba::Lerp(a, b, 0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.g, 0.4f);
    EXPECT_FLOAT_EQ(mid.b, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 0.5f);
    // Weights outside 0 to 1 clamp, so -3 and 7 return the two inputs unchanged instead of
    // extrapolating.
    EXPECT_EQ(Rgba::Lerp(a, b, -3), a);
    EXPECT_EQ(Rgba::Lerp(a, b, 7), b);
}

TEST(ValueCurve, MaterialDefaultCurvesEvaluateToTheirClosedForms) {
    ValueCurve easeOut = ValueCurve::EaseOut();
    ValueCurve linear = ValueCurve::Linear();
    // The bound lies a little above 1 because repeated additions of 0.05f round, and the last step
    // could otherwise miss t = 1.
    for (float t = 0; t <= 1.0001f; t += 0.05f) {
        EXPECT_NEAR(easeOut.Evaluate(t), t * (2 - t), 1e-5f) << t;
        EXPECT_NEAR(linear.Evaluate(t), t, 1e-5f) << t;
    }
}

TEST(ValueCurve, HoldsEndValuesOutsideItsKeys) {
    ValueCurve smoke({{0, 0, 0, 2}, {0.5f, 1, 0, 0}, {1, 0, 2, 0}});
    EXPECT_FLOAT_EQ(smoke.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(smoke.Evaluate(0.5f), 1);
    EXPECT_FLOAT_EQ(smoke.Evaluate(3), 0);
    // The closed form would fall back to 1.7 * 0.3 = 0.51 here; the curve must hold its last value
    // instead.
    EXPECT_FLOAT_EQ(ValueCurve::EaseOut().Evaluate(1.7f), 1);
    EXPECT_FLOAT_EQ(ValueCurve().Evaluate(0.3f), 0);
}

TEST(ColorGradient, BlendModeMixesBetweenKeysAndHoldsEnds) {
    ColorGradient g({{Rgba(1, 0, 0), 0.25f}, {Rgba(0, 0, 1), 0.75f}});
    EXPECT_EQ(g.Evaluate(0), Rgba(1, 0, 0));
    EXPECT_EQ(g.Evaluate(1), Rgba(0, 0, 1));
    Rgba mid = g.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.b, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 1.0f);  // no alpha keys: opaque
}

TEST(ColorGradient, FixedModeStepsToTheNextKeyWithoutMixing) {
    // The snow preset: one shade for the first half of the keys, the other for the second.
    Rgba light(0.941f, 0.941f, 0.941f), dark(0.909f, 0.909f, 0.909f);
    ColorGradient g({{light, 0.5f}, {dark, 1}}, {}, GradientMode::Fixed);
    EXPECT_EQ(g.Evaluate(0), light);
    // A key's own time still belongs to that key; 0.51 is already past it and takes the next one.
    EXPECT_EQ(g.Evaluate(0.5f), light);
    EXPECT_EQ(g.Evaluate(0.51f), dark);
    EXPECT_EQ(g.Evaluate(1), dark);
}

TEST(ColorGradient, AlphaKeysAreEvaluatedSeparately) {
    ColorGradient g({{Rgba(1, 1, 1), 0}}, {{0, 0}, {1, 1}});
    EXPECT_FLOAT_EQ(g.Evaluate(0.25f).a, 0.25f);
    EXPECT_FLOAT_EQ(g.Evaluate(0.25f).r, 1.0f);
}

}  // namespace
}  // namespace sandsmash
