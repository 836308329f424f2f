// The 2D physics layer against its engine: stepping at the fixed step,
// pose sync both ways, kinematic moves, polygon paths with holes, and the
// collision / trigger events delivered after the step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics2d/Physics2D.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

// Records what the physics layer tells its object.
class Recorder : public Component, public CollisionListener2D {
public:
    std::vector<float> hitSpeeds;
    std::vector<std::string> hitNames, triggerNames;
    std::function<void(const Collision2D&)> onHit;

    void OnCollisionEnter2D(const Collision2D& c) override {
        hitSpeeds.push_back(c.relativeSpeed());
        GameObject* other = c.gameObject.Get();
        hitNames.push_back(other ? other->name : "?");
        if (onHit) onHit(c);
    }
    void OnTriggerEnter2D(Collider2D& other) override { triggerNames.push_back(other.gameObject()->name); }
};

class Physics2DTest : public testing::EngineTest {
protected:
    static constexpr float kStep = 0.02f;

    // Whole fixed steps: one frame per step.
    void Steps(int n) { Frames(n, kStep); }

    GameObject* Ball(const char* name, Vec2 at, float radius = 0.25f,
                     RigidbodyType2D type = RigidbodyType2D::Dynamic) {
        GameObject* go = GameObject::Create(name);
        go->transform.localPosition = {at.x, at.y, 0};
        go->AddComponent<Rigidbody2D>()->SetBodyType(type);
        go->AddComponent<CircleCollider2D>()->radius = radius;
        return go;
    }
    GameObject* Box(const char* name, Vec2 at, Vec2 size, bool trigger = false) {
        GameObject* go = GameObject::Create(name);
        go->transform.localPosition = {at.x, at.y, 0};
        auto* box = go->AddComponent<BoxCollider2D>();
        box->size = size;
        box->isTrigger = trigger;
        return go;
    }
    static std::vector<Vec2> Square(Vec2 c, float half, bool ccw) {
        std::vector<Vec2> p = {{c.x - half, c.y - half}, {c.x + half, c.y - half}, {c.x + half, c.y + half},
                               {c.x - half, c.y + half}};
        if (!ccw) std::reverse(p.begin(), p.end());
        return p;
    }
};

TEST_F(Physics2DTest, ADynamicBodyFallsUnderGravityAndItsTransformFollowsAtTheFixedStep) {
    GameObject* ball = Ball("Ball", {0, 10});
    Steps(50);  // one second
    // Semi-implicit Euler: y drops g * dt^2 * n(n+1)/2 over n steps.
    const float expected = 10 - 9.81f * kStep * kStep * 50 * 51 / 2;
    EXPECT_NEAR(ball->transform.position().y, expected, 1e-3f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->velocity().y, -9.81f, 1e-3f);
    // Frames shorter than the step run no step: the body waits for the accumulator.
    const float y = ball->transform.position().y;
    Frames(1, 0.005f);
    EXPECT_EQ(ball->transform.position().y, y);
}

TEST_F(Physics2DTest, BodiesWakingTogetherShareOneWorld) {
    {
        Engine::DeferScope defer(*engine);  // as a scene build wakes its objects
        for (int i = 0; i < 4; ++i) Ball(("Ball" + std::to_string(i)).c_str(), {i * 1.0f, 0});
    }
    EXPECT_EQ(Physics2DWorld::Get().bodyCount(), 4);
    int worlds = 0;
    engine->ForEachObject([&](GameObject& go) { worlds += go.GetComponent<Physics2DWorld>() != nullptr; });
    EXPECT_EQ(worlds, 1);
}

TEST_F(Physics2DTest, KinematicBodiesIgnoreGravityAndMoveExactlyWhereAskedPushingWhatTheyMeet) {
    GameObject* paddle = GameObject::Create("Paddle");
    auto* rb = paddle->AddComponent<Rigidbody2D>();
    rb->SetBodyType(RigidbodyType2D::Kinematic);
    paddle->AddComponent<BoxCollider2D>()->size = {4, 0.5f};
    Steps(10);
    EXPECT_EQ(paddle->transform.position().y, 0);

    rb->MoveRotation(30);
    rb->MovePosition({1, 2});
    Steps(1);
    EXPECT_NEAR(paddle->transform.position().x, 1, 1e-5f);
    EXPECT_NEAR(paddle->transform.position().y, 2, 1e-5f);
    EXPECT_NEAR(paddle->transform.eulerAnglesZ().z, 30, 1e-3f);
    EXPECT_NEAR(rb->velocity().Length(), 0, 1e-6f);  // a move lasts one step

    // A paddle turning under a resting ball flings it.
    GameObject* ball = Ball("Ball", {2.2f, 3.4f});
    Steps(40);
    for (int i = 0; i < 20; ++i) {
        rb->MoveRotation(rb->rotation() + 300 * kStep);
        Steps(1);
    }
    EXPECT_GT(ball->GetComponent<Rigidbody2D>()->velocity().Length(), 1.0f);
}

TEST_F(Physics2DTest, GameCodeMovingATransformTeleportsTheBody) {
    GameObject* ball = Ball("Ball", {0, 0});
    ball->GetComponent<Rigidbody2D>()->gravityScale = 0;
    Steps(1);
    ball->transform.localPosition = {5, 6, 0};
    Steps(1);
    EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->position().x, 5, 1e-5f);
    EXPECT_NEAR(ball->transform.position().y, 6, 1e-5f);
    // A static collider follows its transform too.
    GameObject* floor = Box("Floor", {0, -100}, {4, 1});
    Steps(1);
    floor->transform.localPosition = {5, 5, 0};
    ball->transform.localPosition = {5, 6, 0};
    ball->GetComponent<Rigidbody2D>()->gravityScale = 1;
    Steps(60);
    EXPECT_NEAR(ball->transform.position().y, 5.75f, 0.02f);
}

TEST_F(Physics2DTest, PolygonPathsHoldBallsOutsideTheSolidWhateverTheirWinding) {
    // An outer square with a square hole: a ball in the hole stays in it, a
    // ball dropped on top rests on the top edge, for each winding of each path.
    struct Case {
        bool outerCcw, holeCcw;
    };
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.outerCcw) + std::to_string(c.holeCcw));
        GameObject* sand = GameObject::Create("Sand");
        auto* poly = sand->AddComponent<PolygonCollider2D>();
        poly->SetPathCount(2);
        poly->SetPath(0, Square({0, 0}, 3, c.outerCcw));
        poly->SetPath(1, Square({0, 0}, 1, c.holeCcw));
        GameObject* inside = Ball("Inside", {0, 0}, 0.2f);
        GameObject* above = Ball("Above", {0, 4}, 0.2f);
        Steps(100);
        EXPECT_NEAR(inside->transform.position().y, -1 + 0.2f, 0.02f);
        EXPECT_NEAR(above->transform.position().y, 3 + 0.2f, 0.02f);
        EXPECT_EQ(poly->fixtureCount(), 2);
        Destroy(sand);
        Destroy(inside);
        Destroy(above);
        Steps(1);
    }
}

TEST_F(Physics2DTest, PolygonPathsDropRepeatedPointsAndSkipPathsTooShortToClose) {
    GameObject* sand = GameObject::Create("Sand");
    auto* poly = sand->AddComponent<PolygonCollider2D>();
    std::vector<Vec2> closed = Square({0, 0}, 1, true);
    closed.insert(closed.begin() + 1, closed[0]);  // a repeat inside
    closed.push_back(closed[0]);                    // and the closing repeat
    poly->SetPath(0, closed);
    poly->SetPath(1, std::vector<Vec2>{{5, 5}, {5.001f, 5}, {6, 5}});  // two points once welded
    poly->SetPath(2, std::vector<Vec2>{});
    poly->Rebuild();
    EXPECT_EQ(poly->pathCount(), 3);
    EXPECT_EQ(poly->fixtureCount(), 1);
    std::vector<Physics2DWorld::DebugLine> lines;
    Physics2DWorld::Get().CollectDebugLines(lines);
    EXPECT_EQ(lines.size(), 4u);  // the square's four edges

    // The same points again change nothing; new points rebuild before the next step.
    poly->SetPath(0, closed);
    poly->SetPathCount(1);
    Steps(1);
    EXPECT_EQ(poly->fixtureCount(), 1);
    poly->SetPathCount(0);
    Steps(1);
    EXPECT_EQ(poly->fixtureCount(), 0);
}

TEST_F(Physics2DTest, ACollisionIsReportedOnceToBothSidesWithTheImpactSpeedAfterTheStep) {
    GameObject* floor = Box("Floor", {0, 0}, {10, 1});
    auto* floorLog = floor->AddComponent<Recorder>();
    GameObject* ball = Ball("Ball", {0, 5.5f}, 0.5f);
    auto* ballLog = ball->AddComponent<Recorder>();
    // The listener may change the world at once: nothing is locked any more.
    ballLog->onHit = [ball](const Collision2D&) {
        ball->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    };
    Steps(80);
    ASSERT_EQ(ballLog->hitSpeeds.size(), 1u);
    ASSERT_EQ(floorLog->hitSpeeds.size(), 1u);
    EXPECT_EQ(ballLog->hitNames[0], "Floor");
    EXPECT_EQ(floorLog->hitNames[0], "Ball");
    // Fallen 4.5 units: about sqrt(2 g h) = 9.4 (the step rounds a little).
    EXPECT_NEAR(ballLog->hitSpeeds[0], std::sqrt(2 * 9.81f * 4.5f), 0.4f);
    EXPECT_FLOAT_EQ(ballLog->hitSpeeds[0], floorLog->hitSpeeds[0]);
    EXPECT_EQ(ball->GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Kinematic);
    EXPECT_TRUE(ballLog->triggerNames.empty());
}

TEST_F(Physics2DTest, TriggersReportEntryToBothSidesAndStopNothing) {
    GameObject* cup = Box("Cup", {0, 0}, {2, 1}, /*trigger=*/true);
    auto* cupLog = cup->AddComponent<Recorder>();
    GameObject* ball = Ball("Ball", {0, 3});
    auto* ballLog = ball->AddComponent<Recorder>();
    Steps(60);
    EXPECT_EQ(cupLog->triggerNames, std::vector<std::string>{"Ball"});
    EXPECT_EQ(ballLog->triggerNames, std::vector<std::string>{"Cup"});
    EXPECT_TRUE(cupLog->hitSpeeds.empty());
    EXPECT_LT(ball->transform.position().y, -3);  // fell straight through
}

TEST_F(Physics2DTest, OnlyPairsWithADynamicBodyTouchDisabledListenersHearNothing) {
    // Two kinematic balls overlapping never touch; a dynamic one falling on a
    // kinematic one does, and both hear it, unless a listener is disabled.
    GameObject* a = Ball("A", {0, 0}, 0.5f, RigidbodyType2D::Kinematic);
    GameObject* b = Ball("B", {0.5f, 0}, 0.5f, RigidbodyType2D::Kinematic);
    auto* aLog = a->AddComponent<Recorder>();
    auto* bLog = b->AddComponent<Recorder>();
    Steps(10);
    EXPECT_TRUE(aLog->hitNames.empty());
    EXPECT_TRUE(bLog->hitNames.empty());
    GameObject* c = Ball("C", {0, 2}, 0.5f);
    auto* cLog = c->AddComponent<Recorder>();
    bLog->SetEnabled(false);
    Steps(30);
    EXPECT_EQ(aLog->hitNames, std::vector<std::string>{"C"});
    EXPECT_FALSE(cLog->hitNames.empty());
    EXPECT_TRUE(bLog->hitNames.empty());
}

TEST_F(Physics2DTest, CollidersOnChildrenJoinTheirParentsBodyAndGoStaticWithoutIt) {
    GameObject* body = GameObject::Create("Body");
    body->transform.localPosition = {0, 5, 0};
    auto* rb = body->AddComponent<Rigidbody2D>();
    GameObject* child = GameObject::Create("Part", body);
    child->transform.localPosition = {2, 0, 0};
    auto* part = child->AddComponent<CircleCollider2D>();
    Steps(1);
    EXPECT_EQ(part->attachedRigidbody(), rb);
    EXPECT_GT(rb->mass(), 0);
    EXPECT_EQ(Physics2DWorld::Get().bodyCount(), 1);
    // Without its body the part stays where it is, as a static collider of its own.
    rb->SetEnabled(false);
    const float y = child->transform.position().y;
    Steps(10);
    EXPECT_EQ(part->attachedRigidbody(), nullptr);
    EXPECT_EQ(child->transform.position().y, y);
    EXPECT_EQ(Physics2DWorld::Get().bodyCount(), 1);
    EXPECT_EQ(part->fixtureCount(), 1);
}

TEST_F(Physics2DTest, AShrinkingBallShrinksItsCollider) {
    Box("Floor", {0, 0}, {10, 1});
    GameObject* ball = Ball("Ball", {0, 1}, 0.5f);
    Steps(60);
    EXPECT_NEAR(ball->transform.position().y, 1.0f, 0.02f);
    ball->transform.localScale = {0.5f, 0.5f, 0.5f};
    Steps(60);
    EXPECT_NEAR(ball->transform.position().y, 0.75f, 0.02f);
}

TEST_F(Physics2DTest, DestroyingObjectsDuringDeliveryAndAfterwardsLeavesNoBodies) {
    Box("Floor", {0, 0}, {10, 1});
    std::vector<GameObject*> balls;
    for (int i = 0; i < 5; ++i) {
        GameObject* ball = Ball(("Ball" + std::to_string(i)).c_str(), {i * 1.0f - 2, 2.0f + i}, 0.3f);
        auto* r = ball->AddComponent<Recorder>();
        r->onHit = [ball](const Collision2D&) { Destroy(ball); };
        balls.push_back(ball);
    }
    Steps(120);
    EXPECT_EQ(Physics2DWorld::Get().bodyCount(), 1);  // the floor's
    EXPECT_EQ(Physics2DWorld::Get().world() != nullptr, true);
}

}  // namespace
}  // namespace sandsmash
