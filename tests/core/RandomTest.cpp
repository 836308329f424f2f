#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Random.h"

namespace sandsmash {
namespace {

TEST(Random, SameSeedRepeatsTheSequence) {
    RandomSource a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint32_t x = a.NextU32();
        EXPECT_EQ(x, b.NextU32());
        differs |= x != c.NextU32();
    }
    EXPECT_TRUE(differs);
}

TEST(Random, FloatCoversBothEnds) {
    EXPECT_EQ(RandomSource::UnitFromBits(0), 0.0f);
    EXPECT_EQ(RandomSource::UnitFromBits(0xffffffffu), 1.0f);
    RandomSource r(1);
    for (int i = 0; i < 100000; ++i) {
        float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(Random, IntegerRangeExcludesMaxAndIsUniform) {
    RandomSource r(99);
    const int n = 60000, buckets = 6;
    std::vector<int> counts(buckets);
    for (int i = 0; i < n; ++i) {
        int v = r.Range(-2, 4);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 4);
        ++counts[v + 2];
    }
    // Each bucket ~ Binomial(n, 1/6): sd = sqrt(n p (1-p)) ≈ 91; allow 6 sd.
    double sd = std::sqrt(n * (1.0 / 6) * (5.0 / 6));
    for (int c : counts) EXPECT_NEAR(c, n / 6.0, 6 * sd);
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 3), 5);
}

TEST(Random, StrictBelowProbabilityMatchesP) {
    Random::InitState(3);
    const int n = 100000;
    int hits = 0;
    for (int i = 0; i < n; ++i) hits += Random::Value() < 0.3f;
    double sd = std::sqrt(n * 0.3 * 0.7);
    EXPECT_NEAR(hits, n * 0.3, 6 * sd);
}

// A stream continues its source's sequence, interleaved with draws made through
// the source itself inside Outside, and hands the state back when it ends.
TEST(Random, StreamContinuesTheSourceSequence) {
    RandomSource plain(77), home(77);
    std::vector<uint32_t> expected, got;
    for (int i = 0; i < 6; ++i) expected.push_back(plain.NextU32());
    {
        RandomStream s(home);
        got.push_back(s.NextU32());
        got.push_back(s.Outside([&] { return home.NextU32(); }));
        got.push_back(s.NextU32());
        s.Outside([&] {
            got.push_back(home.NextU32());
            got.push_back(home.NextU32());
        });
    }
    got.push_back(home.NextU32());
    EXPECT_EQ(got, expected);
}

// The counts that replace a float comparison of a draw agree with it for every
// one of the 2^24 values, at the ends, between them and on awkward chances.
TEST(Random, ValueCountsMatchTheFloatComparisons) {
    const float chances[] = {0.0f, 1e-9f, 0.08f, 0.165f, 0.499f, 0.5f, 0.94f, 0.963f,
                             1.0f - 1e-7f, 1.0f, 1.5f, -0.25f, std::nanf("")};
    for (float p : chances) {
        const uint32_t below = RandomSource::ValuesBelow(p), notAbove = RandomSource::ValuesNotAbove(p);
        uint32_t wrong = 0;
        for (uint32_t k = 0; k < (1u << 24); ++k) {
            const float v = RandomSource::UnitFromBits(k << 8);
            wrong += ((v < p) != (k < below)) + ((v > p) != (k >= notAbove));
        }
        EXPECT_EQ(wrong, 0u) << "chance " << p;
    }
    static_assert(RandomSource::ValuesBelow(0.0f) == 0);
    static_assert(RandomSource::ValuesNotAbove(1.0f) == 1u << 24);
}

}  // namespace
}  // namespace sandsmash
