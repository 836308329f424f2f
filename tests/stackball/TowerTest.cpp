/*
 * Checks how a level number becomes a tower. The first test calls the Tower functions for ring
 * count, variant range, flips and colour with fixed numbers. The others open the scene at a chosen
 * level and measure what was spawned: heights, turns, tags, bodies and colours. The spawner reads
 * the level from the preference store, so the level tests follow it from store to scene and back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "stackball/RingTemplates.h"
#include "tests/stackball/StackFixture.h"

namespace sandsmash::testing {
namespace {

TEST(TowerMath, RingCountsVariantsAndFlips) {
    // The rows fit two rings per unit of level plus addOn: (1 + 7) * 2 = 16 and (9 + 7) * 2 = 32.
    // Levels 9 and 10 sit either side of the point where addOn drops from 7 to 0, so the tower
    // gets shorter there.
    struct Count {
        int level, addOn, rings;
    } counts[] = {{1, 7, 16}, {9, 7, 32}, {10, 0, 20}, {11, 0, 22}, {100, 0, 200}};
    for (auto c : counts) EXPECT_EQ(Tower::RingCount(c.level, c.addOn), c.rings) << c.level;

    // The end is exclusive: {0, 2} means variants 0 and 1, and {3, 4} means variant 3 alone. The
    // rows sit on both sides of each change, at 20/21, 50/51 and 100/101.
    struct Range {
        int level, first, last;
    } ranges[] = {{1, 0, 2}, {20, 0, 2}, {21, 1, 3}, {50, 1, 3}, {51, 2, 4}, {100, 2, 4}, {101, 3, 4}, {500, 3, 4}};
    for (auto r : ranges) EXPECT_EQ(Tower::VariantRange(r.level), std::make_pair(r.first, r.last)) << r.level;

    // The rows fit bands that scale with the level: from 0.3 to 0.6 of it a ring flips whatever v
    // is, and from 0.8 on it flips if v is above 0.75. At level 10 that is depths 3 to 6 and 8 on;
    // at level 1, depth 0.5 falls in the first band and 1.0 in the second, where 0.76 flips and
    // 0.75 does not.
    struct Flip {
        float depth;
        int level;
        float v;
        bool flipped;
    } flips[] = {
        {0, 1, 0.9f, false},    {0.5f, 1, 0.1f, true},  {1.0f, 1, 0.76f, true}, {1.0f, 1, 0.75f, false},
        {3.0f, 10, 0.0f, true}, {6.0f, 10, 0.0f, true}, {6.5f, 10, 1.0f, false}, {7.5f, 10, 1.0f, false},
        {8.0f, 10, 1.0f, true}, {8.0f, 10, 0.5f, false}, {2.5f, 10, 1.0f, false},
    };
    for (auto f : flips) EXPECT_EQ(Tower::Flipped(f.depth, f.level, f.v), f.flipped) << f.depth << " L" << f.level;
    Rgba g = Tower::PlusGrey({0.2f, 0.6f, 0.9f, 1});
    EXPECT_FLOAT_EQ(g.r, 0.7f);
    EXPECT_FLOAT_EQ(g.b, 1.4f) << "not clamped";
}

class TowerTest : public StackTest {
protected:
    // Rings in tower order (top first), by their height.
    std::vector<GameObject*> Rings() {
        // Collected anew on each call, since the pointers belong to the loaded scene and do not
        // survive the next Open.
        std::vector<GameObject*> rings;
        for (auto* sc : engine->FindObjectsOfType<StackController>()) rings.push_back(sc->gameObject());
        std::sort(rings.begin(), rings.end(), [](GameObject* a, GameObject* b) {
            return a->transform.position().y > b->transform.position().y;
        });
        return rings;
    }
};

TEST_F(TowerTest, TowersOfEachLevelHangOnTheColumnAboveThePlatform) {
    struct Case {
        int level, rings, addOn;
    } cases[] = {{1, 16, 7}, {9, 32, 7}, {10, 20, 0}, {11, 22, 0}, {101, 202, 0}};
    for (auto c : cases) {
        Open(c.level);
        EXPECT_EQ(spawner->level, c.level);
        EXPECT_EQ(spawner->addOn, c.addOn);
        auto rings = Rings();
        ASSERT_EQ(int(rings.size()), c.rings) << c.level;
        EXPECT_EQ(player->totalStacks, c.rings);
        auto* column = engine->FindObjectOfType<Rotator>()->gameObject();
        std::set<int> variants;
        for (size_t k = 0; k < rings.size(); ++k) {
            EXPECT_EQ(rings[k]->parent(), column);
            // Rings are 0.5 apart, the top one at -0.01. At level 1 the last, k = 15, is at -7.51
            // and the platform at -8.01, one step below.
            EXPECT_NEAR(rings[k]->transform.position().y, -0.5f * float(k) - 0.01f, 1e-4f);
            // A spawned name ends in "(Clone)", 7 characters, so size - 8 is the digit just before
            // it: the variant. A name without the closing bracket gives -1, which fails the range
            // check below.
            variants.insert(rings[k]->name.back() == ')' ? rings[k]->name[rings[k]->name.size() - 8] - '0' : -1);
        }
        auto [first, last] = Tower::VariantRange(c.level);
        for (int v : variants) {
            EXPECT_GE(v, first) << c.level;
            EXPECT_LT(v, last) << c.level;
        }
        if (c.level == 101) {
            EXPECT_EQ(variants, std::set<int>{3});
        }
        GameObject* win = engine->Find("win(Clone)");
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->tag, "Finish");
        EXPECT_EQ(win->parent(), nullptr) << "the platform does not turn";
        EXPECT_NEAR(win->transform.position().y, -float(c.level + c.addOn) - 0.01f, 1e-4f);
        EXPECT_EQ(spawner->temp2.Get(), win);
        EXPECT_EQ(spawner->temp1.Get(), rings.back());
        EXPECT_FLOAT_EQ(spawner->i, -float(c.level + c.addOn));
    }
}

TEST_F(TowerTest, RingsTwistFourDegreesPerStepAndFlipHalfATurn) {
    Open(10);  // addOn 0: depths 3 to 6 always flip, depths from 8 on together when v > 0.75
    auto rings = Rings();
    ASSERT_EQ(rings.size(), 20u);
    // The column turns while frames run, so its rotation is undone to measure each ring relative
    // to it.
    Quat column = engine->FindObjectOfType<Rotator>()->transform().rotation().Inverse();
    // Turn of ring k beyond its spiral place, in degrees: 0 or 180.
    auto extra = [&](size_t k) {
        Vec3 f = (column * rings[k]->transform.rotation()) * Vec3::Forward();
        float yaw = std::atan2(f.x, f.z) * 180 / 3.14159265f;
        // Each ring is due at -4 degrees times k, for example -64 for k = 16. The remainder folds
        // the difference into -180 to 180 and fabs makes both ends read 180, so a half turn has
        // one value.
        return std::fabs(std::remainder(yaw - (-0.5f * float(k) * 8), 360.0f));
    };
    // Ring 16 is at depth 8, the first of the lower band, where the flip depends on a random draw.
    // Its result is read here and then required of the rings below it, which shows that they share
    // one draw.
    const float low = extra(16);
    EXPECT_TRUE(std::fabs(low) < 0.1f || std::fabs(low - 180) < 0.1f);
    for (size_t k = 0; k < rings.size(); ++k) {
        float depth = 0.5f * float(k);
        float want = depth >= 3 && depth <= 6 ? 180 : (depth >= 8 ? low : 0);
        EXPECT_NEAR(extra(k), want, 0.1f) << "depth " << depth;
    }
}

TEST_F(TowerTest, RingPartsAreTaggedKinematicConvexBodies) {
    Open(1);
    for (auto* sc : engine->FindObjectsOfType<StackController>()) {
        ASSERT_FALSE(sc->stackPartControlls.empty());
        int deadly = 0;
        for (auto& h : sc->stackPartControlls) {
            StackPartController* part = h.Get();
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->gameObject()->parent(), sc->gameObject());
            EXPECT_EQ(part->stackController.Get(), sc);
            // Must stop the test on failure, because the body is dereferenced next.
            ASSERT_TRUE(part->rigidBody.Get() && part->collider.Get() && part->meshRender.Get());
            EXPECT_TRUE(part->rigidBody->isKinematic());
            const std::string& tag = part->gameObject()->tag;
            EXPECT_TRUE(tag == "enemy" || tag == "plane") << tag;
            deadly += tag == "plane";
        }
        // Parts tagged "plane" are the deadly ones, so at least one part of each ring must be left
        // to break.
        EXPECT_LT(deadly, int(sc->stackPartControlls.size()));
    }
}

TEST_F(TowerTest, NextLevelStoresTheFollowingLevelAndReloads) {
    // The default of -1 is no real level, so it proves the key is absent; Open() then leaves it
    // absent and the spawner starts at 1.
    EXPECT_EQ(PreferenceStore::Instance().GetInt("Level", -1), -1) << "a fresh store";
    Open();
    EXPECT_EQ(spawner->level, 1);
    spawner->NextLevel();
    EXPECT_EQ(PreferenceStore::Instance().GetInt("Level", -1), 2);
    spawner->NextLevel();  // a second tap during the load skips nothing
    EXPECT_EQ(PreferenceStore::Instance().GetInt("Level", -1), 2);
    // The old pointer is only compared, never followed, since its object goes with the old scene.
    // The new spawner is looked up again for the same reason.
    ASSERT_TRUE(engine->RunUntil([&] { return engine->FindObjectOfType<LevelSpawner>() != spawner; }, 60));
    EXPECT_EQ(engine->FindObjectOfType<LevelSpawner>()->level, 2);
    engine->FindObjectOfType<LevelSpawner>()->NextLevel();  // the new tower's own finish counts
    EXPECT_EQ(PreferenceStore::Instance().GetInt("Level", -1), 3);
}

TEST_F(TowerTest, RightClickRedrawsTheColoursWithoutRebuilding) {
    Open();
    auto* ballMesh = player->gameObject()->children().front()->GetComponent<MeshRenderer>();
    // A copy, as the redraw changes the material's own colour and a reference would compare the
    // new colour with itself.
    Rgba before = spawner->plateMat->color;
    EXPECT_EQ(ballMesh->material->color, before);
    Rgba base = spawner->baseMat->color;
    EXPECT_FLOAT_EQ(base.r, before.r + 0.5f);
    int rings = int(engine->FindObjectsOfType<StackController>().size());
    Input::FeedMouseButton(1, true, {10, 10});
    Frames(1);
    Input::FeedMouseButton(1, false, {10, 10});
    Frames(1);
    EXPECT_FALSE(spawner->plateMat->color == before);
    EXPECT_EQ(ballMesh->material->color, spawner->plateMat->color);
    EXPECT_EQ(int(engine->FindObjectsOfType<StackController>().size()), rings);
    // The scheme: value 1, saturation at least 0.5.
    Rgba c = spawner->plateMat->color;
    // The largest channel is the value, and (max - min) / max the saturation: a colour of 1, 0.4,
    // 0.5 would give value 1 and saturation 0.6.
    float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    EXPECT_NEAR(mx, 1.0f, 1e-5f);
    EXPECT_GE((mx - mn) / mx, 0.5f - 1e-5f);
}

}  // namespace
}  // namespace sandsmash::testing
