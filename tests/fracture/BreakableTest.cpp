// The breakable component in a physics world: a hit at or above the break force
// after the cool-down replaces the object by pieces that fill its volume and
// carry its momentum; a weaker or earlier hit leaves it whole; pieces at rest or
// fallen away are removed.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/fracture/Breakable.h"
#include "engine/physics3d/Physics3D.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::fracture {
namespace {

class BreakableTest : public testing::EngineTest {
protected:
    // A 4 x 8 x 4 column standing on a floor, static unless `dynamic`.
    Breakable* Column(float breakForce, float coolDown, bool dynamic = false) {
        GameObject* go = GameObject::Create("Column");
        go->transform.localPosition = {0, 0, 0};
        auto* b = go->AddComponent<Breakable>();
        b->parts = {ConvexPart({-2, 0, -2}, {2, 8, 2})};
        b->breakForce = breakForce;
        b->coolDown = coolDown;
        b->material = Material::Create(Rgba::White());
        ConvexPiece whole;
        PartPolytope(b->parts[0], whole);
        auto* col = go->AddComponent<MeshCollider>();
        col->convex = true;
        col->sharedMesh = HullMesh(whole, {}, 0);
        if (dynamic) go->AddComponent<Rigidbody>()->SetMass(50);
        b->onBreak = [this](const BreakEvent& e) { breaks.push_back(e); };
        return b;
    }
    void Floor() {
        GameObject* floor = GameObject::Create("Floor");
        floor->transform.localPosition = {0, -0.5f, 0};
        floor->AddComponent<BoxCollider>()->size = {200, 1, 200};
    }
    // A ball of `mass` flying at the column's face at `speed`.
    Rigidbody* Ball(float mass, float speed) {
        GameObject* go = GameObject::Create("Ball");
        go->transform.localPosition = {0, 4, -6};
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(mass);
        rb->SetUseGravity(false);
        rb->SetContinuousCollision(true);
        go->AddComponent<SphereCollider>()->radius = 0.5f;
        rb->SetVelocity({0, 0, speed});
        return rb;
    }
    std::vector<FracturePiece*> Pieces() { return engine->FindObjectsOfType<FracturePiece>(); }
    std::vector<BreakEvent> breaks;
};

TEST_F(BreakableTest, OnlyAHardEnoughHitAfterTheCoolDownBreaksIt) {
    struct Case {
        const char* what;
        float breakForce, coolDown, waitBefore, mass;
        bool breaks;
        bool byPiece = false;  // the hitter is a piece of something broken earlier
    };
    // A 2 kg ball at 30 units/s brings about 60 (the contact's impulse).
    const Case cases[] = {
        {"well above the force", 20, 0.2f, 0.5f, 2, true},
        {"below the force", 400, 0.2f, 0.5f, 2, false},
        {"during the cool-down", 20, 10, 0.5f, 2, false},
        {"a heavy ball", 400, 0.2f, 0.5f, 40, true},
        {"a heavy piece of rubble", 20, 0.2f, 0.5f, 40, false, true},
    };
    for (const Case& c : cases) {
        engine.reset();  // a fresh world per case
        engine = std::make_unique<Engine>();
        breaks.clear();
        Breakable* column = Column(c.breakForce, c.coolDown);
        const Handle<Breakable> handle = column;
        Seconds(c.waitBefore);
        Rigidbody* ball = Ball(c.mass, 30);
        if (c.byPiece) ball->gameObject()->AddComponent<FracturePiece>();
        Seconds(0.6f);
        EXPECT_EQ(!handle.Get(), c.breaks) << c.what;
        EXPECT_EQ(breaks.size(), c.breaks ? 1u : 0u) << c.what;
        EXPECT_EQ(Pieces().size() > 1, c.breaks) << c.what;
        EXPECT_EQ(Breakable::IntactCount(), c.breaks ? 0 : 1) << c.what;
    }
}

TEST_F(BreakableTest, PiecesFillTheVolumeAndCarryTheObjectsMomentum) {
    Breakable* column = Column(1e9f, 0, true);
    auto* body = column->GetComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity({3, 0, 1});
    Frames(3);
    const Vec3 v = body->velocity();
    const std::vector<GameObject*> made = column->Break(column->transform().TransformPoint({0, 4, -2}), {}, 1);
    ASSERT_GE(made.size(), 10u);
    float volume = 0, mass = 0;
    Vec3 momentum{};
    for (GameObject* go : made) {
        auto* rb = go->GetComponent<Rigidbody>();
        ASSERT_NE(rb, nullptr);
        ASSERT_NE(go->GetComponent<MeshCollider>(), nullptr);
        volume += go->GetComponent<FracturePiece>()->volume;
        mass += rb->mass();
        momentum += rb->velocity() * rb->mass();
    }
    EXPECT_NEAR(volume, 4 * 8 * 4, 0.05f);
    // No hit velocity: the pieces move exactly as the column did.
    EXPECT_NEAR(momentum.x / mass, v.x, 0.05f);
    EXPECT_NEAR(momentum.z / mass, v.z, 0.05f);
    EXPECT_EQ(breaks.size(), 1u);
    Frames(2);
    EXPECT_EQ(Breakable::IntactCount(), 0);
    EXPECT_EQ(Breakable::PieceCount(), int(made.size()));
}

TEST_F(BreakableTest, TheHitPushesThePiecesNearItForward) {
    Breakable* column = Column(1e9f, 0);
    column->settings.impactRadius = 1.5f;  // the push reaches twice as far
    Frames(1);
    const Vec3 hit{0, 4, -2};
    const std::vector<GameObject*> made = column->Break(hit, {0, 0, 40}, 100);
    float nearZ = 0, farZ = 0;
    int nearCount = 0, farCount = 0;
    for (GameObject* go : made) {
        const float d = Vec3::Distance(go->transform.localPosition, hit);
        const float vz = go->GetComponent<Rigidbody>()->velocity().z;
        if (d < 1.5f) nearZ += vz, ++nearCount;
        else if (d > 3.1f) farZ += vz, ++farCount;
    }
    ASSERT_GT(nearCount, 0);
    ASSERT_GT(farCount, 0);
    EXPECT_GT(nearZ / nearCount, 5.0f);
    EXPECT_NEAR(farZ / farCount, 0.0f, 1e-3f);
}

TEST_F(BreakableTest, BigPiecesBreakAgainSmallOnesDoNot) {
    Breakable* column = Column(100, 0);
    column->settings.rebreakVolume = 6;
    Frames(1);
    const std::vector<GameObject*> made = column->Break({0, 4, -2}, {}, 1);
    int again = 0;
    for (GameObject* go : made) {
        const float volume = go->GetComponent<FracturePiece>()->volume;
        Breakable* b = go->GetComponent<Breakable>();
        EXPECT_EQ(b != nullptr, volume >= 6) << volume;
        if (!b) continue;
        ++again;
        EXPECT_EQ(b->generation, 1);
        EXPECT_FLOAT_EQ(b->breakForce, 50);
        // Its shape is the piece itself, around the piece's origin.
        ConvexPiece shape;
        ASSERT_TRUE(PartPolytope(b->parts[0], shape));
        EXPECT_NEAR(shape.volume, volume, 1e-3f * volume);
    }
    EXPECT_GT(again, 0);
}

TEST_F(BreakableTest, RestingAndFallenPiecesAreRemoved) {
    Floor();
    Breakable* column = Column(1e9f, 0);
    column->settings.restTime = 1;
    column->settings.maxLifetime = 100;
    Frames(1);
    const std::vector<GameObject*> made = column->Break({0, 4, -2}, {}, 1);
    ASSERT_FALSE(made.empty());
    // One piece is sent off the floor's edge into the void.
    made[0]->transform.localPosition = {500, 2, 0};
    Seconds(0.5f);
    EXPECT_FALSE(Pieces().empty());
    Seconds(20);
    EXPECT_TRUE(Pieces().empty());
}

}  // namespace
}  // namespace sandsmash::fracture
