/*
 * Exercises the 3D physics layer through the engine: components are placed on objects, fixed steps
 * are run, and transforms, velocities, ray hits and delivered events are compared with hand-worked
 * values. Scene queries go through the static Physics3D calls, while some tests drive a
 * PhysicsWorld3D directly to tell a step apart from its event delivery. A listener component turns
 * the callbacks into an ordered text log, so tests can check the order and number of events as
 * well as their contents. The expected numbers assume 0.02 s steps, gravity of 9.81 along -y and
 * spheres of radius 0.5, so changing one of these shared values breaks tolerances in many tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

// Records every event it is given, in order, as "Enter:other" etc.
class Recorder : public Component, public CollisionHandler3D {
public:
    std::vector<std::string> log;
    // Copies of the Enter data, kept so tests can read normals, points and impulses after delivery
    // has finished.
    std::vector<Collision> enters;
    // Optional hook by which a test changes the world from inside a callback.
    std::function<void(const Collision&)> onEnter;
    void OnCollisionEnter(const Collision& c) override {
        log.push_back("Enter:" + c.gameObject->name);
        enters.push_back(c);
        // Runs last, so the entry is already in both lists when the hook destroys this object or
        // the other one.
        if (onEnter) onEnter(c);
    }
    void OnCollisionStay(const Collision& c) override { log.push_back("Stay:" + c.gameObject->name); }
    void OnCollisionExit(const Collision& c) override { log.push_back("Exit:" + c.gameObject->name); }
    void OnTriggerEnter(Collider& c) override { log.push_back("TriggerEnter:" + c.gameObject()->name); }
    void OnTriggerStay(Collider& c) override { log.push_back("TriggerStay:" + c.gameObject()->name); }
    void OnTriggerExit(Collider& c) override { log.push_back("TriggerExit:" + c.gameObject()->name); }
    // Matches whole entries, so the other object's name must be given exactly: "Stay:floor" does
    // not count "TriggerStay:floor".
    int Count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }
};

class Physics3DTest : public testing::EngineTest {
protected:
    // y is the height of the top face, not the centre: the box is 1 thick and its centre sits 0.5
    // lower. With y = 0, a ball of radius 0.5 therefore rests with its centre at 0.5.
    GameObject* Floor(float y = 0) {
        auto* go = GameObject::Create("floor");
        go->transform.localPosition = {0, y - 0.5f, 0};
        go->AddComponent<BoxCollider>()->size = {20, 1, 20};
        return go;
    }
    // The position is set before the components are added, so the body and its shape start out in
    // the right place. The body is left dynamic and under gravity unless the test changes it.
    GameObject* Ball(Vec3 at, float radius = 0.5f, const std::string& name = "ball") {
        auto* go = GameObject::Create(name);
        go->transform.localPosition = at;
        go->AddComponent<Rigidbody>();
        go->AddComponent<SphereCollider>()->radius = radius;
        return go;
    }
    // One frame per fixed step, so n steps are n * 0.02 s of simulated time; 50 steps make a
    // second.
    void Steps(int n) { Frames(n, 0.02f); }
};

TEST_F(Physics3DTest, DynamicBodyFallsAndRestsOnStaticBox) {
    Floor();
    auto* ball = Ball({0, 3, 0});
    // 0.2 s of free fall gives a speed of about -9.81 * 0.2 = -1.96, clear of the -1 bound, and a
    // drop of about 0.2, so the ball is still in the air.
    Steps(10);
    float y10 = ball->transform.position().y;
    EXPECT_LT(y10, 3.0f);
    EXPECT_LT(ball->GetComponent<Rigidbody>()->velocity().y, -1.0f);
    // The remaining fall of about 2.3 units ends well within these 3 s, which leaves time for the
    // ball to settle.
    Steps(150);
    EXPECT_NEAR(ball->transform.position().y, 0.5f, 0.03f);
}

TEST_F(Physics3DTest, GravitySwitchAndKinematicBodiesStayPut) {
    auto* floating = Ball({0, 3, 0}, 0.5f, "floating");
    floating->GetComponent<Rigidbody>()->SetUseGravity(false);
    auto* held = Ball({3, 3, 0}, 0.5f, "held");
    held->GetComponent<Rigidbody>()->SetKinematic(true);
    // A falling body would drop about 1.8 units in these 0.6 s, so exact equality shows that
    // neither ball was moved by gravity.
    Steps(30);
    EXPECT_FLOAT_EQ(floating->transform.position().y, 3.0f);
    EXPECT_FLOAT_EQ(held->transform.position().y, 3.0f);
    floating->GetComponent<Rigidbody>()->SetUseGravity(true);
    held->GetComponent<Rigidbody>()->SetKinematic(false);
    // Both switches are flipped on bodies already in the world. Falling for 0.2 s takes them from
    // 3 to about 2.78, below the 2.9 limit.
    Steps(10);
    EXPECT_LT(floating->transform.position().y, 2.9f);
    EXPECT_LT(held->transform.position().y, 2.9f);
}

// The child has its own body but is moved purely by its parent's transform, so the physics layer
// has to follow the world pose, not the child's unchanged local one.
TEST_F(Physics3DTest, KinematicChildFollowsItsRotatingParent) {
    auto* column = GameObject::Create("column");
    auto* part = GameObject::Create("part", column);
    part->transform.localPosition = {2, 0, 0};
    part->AddComponent<BoxCollider>()->size = {1, 0.2f, 1};
    part->AddComponent<Rigidbody>()->SetKinematic(true);
    Steps(1);
    RaycastHit hit;
    EXPECT_TRUE(Physics3D::Raycast({2, 5, 0}, {0, -1, 0}, hit));
    // A quarter turn about y carries local +x to world -z.
    column->transform.localRotation = Quat::Euler(0, 90, 0);
    Steps(1);
    // The box is 1 wide and now centred at (0, 0, -2), so nothing is left on the line x = 2, z =
    // 0.
    EXPECT_FALSE(Physics3D::Raycast({2, 5, 0}, {0, -1, 0}, hit));
    ASSERT_TRUE(Physics3D::Raycast({0, 5, -2}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), part);
    // The turning body pushes: its Bullet velocity is the transform's motion.
    column->transform.localRotation = Quat::Euler(0, 91, 0);
    Steps(1);
    // One degree is about 0.01745 rad; covered in one 0.02 s step, that is about 0.873 rad/s.
    EXPECT_NEAR(part->GetComponent<Rigidbody>()->angularVelocity().y, (1.0f * 3.14159265f / 180) / 0.02f, 0.05f);
}

TEST_F(Physics3DTest, ForceModesChangeVelocityAsDocumented) {
    // Impulse divides by the mass: 10 / 2 = 5. VelocityChange ignores it: 10. Force divides by the
    // mass and scales by the step: 10 / 2 * 0.02 = 0.1. Acceleration only scales by the step: 10 *
    // 0.02 = 0.2.
    struct Case {
        ForceMode mode;
        float expected;  // velocity after one 0.02 s step, mass 2, push 10
    } cases[] = {
        {ForceMode::Impulse, 5.0f},
        {ForceMode::VelocityChange, 10.0f},
        {ForceMode::Force, 10.0f / 2 * 0.02f},
        {ForceMode::Acceleration, 10.0f * 0.02f},
    };
    for (auto& c : cases) {
        auto* go = Ball({0, 0, 0});
        auto* rb = go->GetComponent<Rigidbody>();
        rb->SetMass(2);
        rb->SetUseGravity(false);
        Steps(1);
        rb->AddForce({10, 0, 0}, c.mode);
        EXPECT_FLOAT_EQ(rb->velocity().x, 0) << "acts in the next step";
        Steps(1);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f) << int(c.mode);
        // The next case puts its ball at the same spot, so this one must be gone at once or the
        // two would overlap and push each other.
        engine->DestroyImmediate(go);
    }
}

TEST_F(Physics3DTest, ImpulseAtPointPushesAlongItAndSpinsAboutTheLever) {
    auto* go = Ball({0, 0, 0});
    auto* rb = go->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    Steps(1);
    // Pushed along +x at a point above the centre: moves +x and turns about -z.
    rb->AddForceAtPosition({3, 0, 0}, {0, 0.5f, 0}, ForceMode::Impulse);
    // Set after the push, the velocity is the base the impulse adds to.
    rb->SetVelocity({0, -1, 0});
    Steps(1);
    // An impulse of 3 giving a speed of 3 relies on the body's default mass being 1.
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-3f);
    EXPECT_NEAR(rb->velocity().y, -1.0f, 1e-3f);
    // The torque is lever x push: (0, 0.5, 0) x (3, 0, 0) = (0, 0, -1.5), hence a negative spin
    // about z and none about x.
    EXPECT_LT(rb->angularVelocity().z, -1.0f);
    EXPECT_NEAR(rb->angularVelocity().x, 0, 1e-4f);
    // A torque in force mode acts for one step only.
    rb->SetAngularVelocity({});
    rb->AddTorque({-5, 0, 0});
    Steps(1);
    float spin = rb->angularVelocity().x;
    EXPECT_LT(spin, 0);
    // A torque that stayed applied would have made the spin about four times as large after these
    // three extra steps.
    Steps(3);
    EXPECT_NEAR(rb->angularVelocity().x, spin, 0.01f);
}

TEST_F(Physics3DTest, RaycastReportsPointNormalDistanceAndCollider) {
    auto* box = GameObject::Create("box");
    box->transform.localPosition = {0, 0, 5};
    auto* col = box->AddComponent<BoxCollider>();
    col->size = {2, 2, 2};
    RaycastHit hit;
    ASSERT_TRUE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "works before the first step";
    // The box is 2 deep around z = 5, so its near face lies at z = 4. That is also the distance
    // from the origin, and why a ray limited to 3.5 falls short.
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_EQ(hit.collider(), col);
    EXPECT_EQ(hit.gameObject(), box);
    EXPECT_EQ(hit.rigidbody(), nullptr);
    EXPECT_FALSE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit, 3.5f)) << "too short";
    EXPECT_FALSE(Physics3D::Raycast({0, 0, 0}, {0, 0, -1}, hit)) << "wrong way";
    box->layer = 3;
    Steps(1);
    // The mask has one bit per layer: ~(1u << 3) accepts all layers but 3, and 1u << 3 accepts
    // layer 3 alone.
    EXPECT_FALSE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, ~(1u << 3)));
    EXPECT_TRUE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1u << 3));
    // Disabling the collider takes effect for rays at once.
    col->SetEnabled(false);
    EXPECT_FALSE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    col->SetEnabled(true);
    EXPECT_TRUE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit));
}

TEST_F(Physics3DTest, RaycastSkipsTriggersUnlessAskedAndFindsCompoundChildren) {
    auto* trigger = GameObject::Create("trigger");
    trigger->transform.localPosition = {0, 0, 2};
    auto* tc = trigger->AddComponent<SphereCollider>();
    tc->isTrigger = true;
    auto* two = GameObject::Create("two");
    two->transform.localPosition = {0, 0, 6};
    // Two boxes on one object, 2 to either side of its origin, form one compound body. The ray
    // must name the box it struck, not just the object, and the line x = 0 passes between them.
    auto* left = two->AddComponent<BoxCollider>();
    left->center = {-2, 0, 0};
    auto* right = two->AddComponent<BoxCollider>();
    right->center = {2, 0, 0};
    RaycastHit hit;
    ASSERT_TRUE(Physics3D::Raycast({2, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider(), right);
    ASSERT_TRUE(Physics3D::Raycast({-2, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider(), left);
    // The last argument asks for triggers as well; ~0u leaves all layers in.
    ASSERT_TRUE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, ~0u, true));
    EXPECT_EQ(hit.collider(), tc);
    EXPECT_FALSE(Physics3D::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "only the trigger is on this line";
    // At x = 2 the ray passes beside the trigger sphere and crosses just the right box, so one hit
    // is expected even with triggers included.
    auto all = Physics3D::RaycastAll({2, 0, -10}, {0, 0, 1}, 100, ~0u, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].gameObject(), two);
}

TEST_F(Physics3DTest, MeshCollidersFromOurMeshes) {
    // A triangle-mesh floor and a hull-shaped cube falling on it.
    auto* ground = GameObject::Create("ground");
    auto quad = std::make_shared<Mesh>();
    quad->SetVertices({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}});
    quad->SetTriangles({0, 1, 2, 0, 2, 3});
    ground->AddComponent<MeshFilter>()->mesh = quad;
    ground->AddComponent<MeshCollider>();
    auto* cube = GameObject::Create("cube");
    cube->transform.localPosition = {0, 2, 0};
    cube->transform.localScale = {2, 2, 2};
    cube->AddComponent<MeshFilter>()->mesh = Primitives::Cube(1);
    cube->AddComponent<MeshCollider>()->convex = true;
    cube->AddComponent<Rigidbody>();
    Steps(150);
    // The unit cube scaled by 2 has a half height of 1, so its centre rests at 1; an unscaled hull
    // would let it sink to 0.5.
    EXPECT_NEAR(cube->transform.position().y, 1.0f, 0.04f) << "scale is baked into the hull";
    RaycastHit hit;
    // At x = z = 3 the ray passes clear of the cube, which reaches 1 from the axis, and lands on
    // the ground mesh.
    ASSERT_TRUE(Physics3D::Raycast({3, 5, 3}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), ground);
    // The vertex order gives (v1 - v0) x (v2 - v0) pointing down, yet the normal is expected to
    // point up, toward the start of the ray.
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

TEST_F(Physics3DTest, ConcaveMeshOnADynamicBodyFallsBackToItsHullWithOneWarning) {
    Floor();
    auto* go = GameObject::Create("rock");
    go->transform.localPosition = {0, 2, 0};
    go->AddComponent<MeshFilter>()->mesh = Primitives::Sphere(0.5f, 8, 4);
    go->AddComponent<MeshCollider>();
    go->AddComponent<Rigidbody>();
    Steps(150);
    EXPECT_NEAR(go->transform.position().y, 0.5f, 0.05f);
    // The count is taken after 150 steps, so a warning repeated in each step would fail here. The
    // text must match the logged message exactly.
    EXPECT_EQ(log->Count("MeshCollider on 'rock': a moving body needs a convex mesh; using the hull of its vertices"), 1);
}

TEST_F(Physics3DTest, EventsAreGatheredInTheStepAndDeliveredAfterIt) {
    // Driving the world by hand shows the two halves of a fixed step.
    auto world = PhysicsWorldFor(*engine, engine->activeScene());
    Floor();
    // The ball hangs 0.02 above its resting height of 0.5, so it touches after a few steps, far
    // below the loop's cap of 50.
    auto* ball = Ball({0, 0.52f, 0});
    auto* rec = ball->AddComponent<Recorder>();
    auto* floorRec = engine->Find("floor")->AddComponent<Recorder>();
    int steps = 0;
    while (rec->log.empty() && steps < 50) {
        world->Step(0.02f);
        // The loop condition ensures the log was empty before Step, so an entry found here could
        // only have come from within the step.
        EXPECT_TRUE(rec->log.empty()) << "nothing is delivered inside the step";
        world->DeliverEvents();
        ++steps;
    }
    ASSERT_EQ(rec->log.size(), 1u);
    EXPECT_EQ(rec->log[0], "Enter:floor");
    EXPECT_EQ(floorRec->log[0], "Enter:ball");
    const Collision& c = rec->enters[0];
    // The floor has a collider but no Rigidbody, so the other side's body is null.
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.thisCollider, ball->GetComponent<SphereCollider>());
    EXPECT_NEAR(c.normal.y, 1.0f, 1e-3f) << "from the floor toward the ball";
    EXPECT_NEAR(c.point.y, 0.0f, 0.02f);
    // Each side gets the normal pointing toward itself, so the floor's copy is the ball's one
    // reversed.
    EXPECT_NEAR(floorRec->enters[0].normal.y, -1.0f, 1e-3f);
    world->Step(0.02f);
    world->DeliverEvents();
    EXPECT_EQ(rec->log.back(), "Stay:floor");
    // Lifted away: one exit.
    ball->GetComponent<Rigidbody>()->SetKinematic(true);
    // At y = 4 the ball is far clear of the floor, and being kinematic it stays there, so no
    // second contact can blur the exit count.
    ball->transform.localPosition = {0, 4, 0};
    world->Step(0.02f);
    world->DeliverEvents();
    EXPECT_EQ(rec->log.back(), "Exit:floor");
    world->Step(0.02f);
    world->DeliverEvents();
    EXPECT_EQ(rec->Count("Exit:floor"), 1);
}

TEST_F(Physics3DTest, RelativeVelocityIsTheImpactSpeed) {
    Floor();
    // The underside starts at 5.5 - 0.5 = 5 above the floor, which is the drop height used below.
    auto* ball = Ball({0, 5.5f, 0});
    auto* rec = ball->AddComponent<Recorder>();
    Steps(100);
    ASSERT_FALSE(rec->enters.empty());
    // Dropped 5 units: about sqrt(2 g h) = 9.9, upward as seen from the ball.
    EXPECT_NEAR(rec->enters[0].relativeVelocity.y, 9.9f, 0.4f);
    EXPECT_GT(rec->enters[0].impulse, 0);
}

TEST_F(Physics3DTest, BodiesDestroyedInsideHandlersAreSafe) {
    Floor();
    std::vector<GameObject*> balls;
    // The balls stand 2 apart with a diameter of 1, so they never touch one another, and they
    // start 0.05 above rest at equal height, so they land together and their events share one
    // delivery.
    for (int k = 0; k < 4; ++k) balls.push_back(Ball({float(k) * 2, 0.55f, 0}, 0.5f, "b" + std::to_string(k)));
    // b0 destroys itself at once, b1 marks itself, b2 destroys the floor at once
    // and b3 only watches: events about the dead are dropped, the rest arrive.
    auto* r0 = balls[0]->AddComponent<Recorder>();
    r0->onEnter = [&](const Collision&) { engine->DestroyImmediate(balls[0]); };
    auto* r1 = balls[1]->AddComponent<Recorder>();
    r1->onEnter = [&](const Collision&) { Destroy(balls[1]); };
    auto* r2 = balls[2]->AddComponent<Recorder>();
    r2->onEnter = [&](const Collision& c) { engine->DestroyImmediate(c.gameObject); };
    Steps(20);
    EXPECT_EQ(engine->Find("b0"), nullptr);
    EXPECT_EQ(engine->Find("b1"), nullptr);
    EXPECT_EQ(engine->Find("floor"), nullptr);
    ASSERT_NE(engine->Find("b3"), nullptr);
    float y = balls[3]->transform.position().y;
    Steps(20);
    // The 0.4 s since the reading allow a fall of about 0.8, more than the 0.5 asked for. Reading
    // b3 through its old pointer is valid because nothing destroys it.
    EXPECT_LT(balls[3]->transform.position().y, y - 0.5f) << "falls once the floor is gone";
    EXPECT_EQ(Physics3D::World().bodyCount(), 2);  // b2 and b3
}

TEST_F(Physics3DTest, TriggersReportWithoutPushing) {
    auto* zone = GameObject::Create("zone");
    zone->AddComponent<BoxCollider>()->isTrigger = true;
    auto* zoneRec = zone->AddComponent<Recorder>();
    // A kinematic trigger probe moved by its transform into a static box.
    auto* wall = GameObject::Create("wall");
    wall->transform.localPosition = {10, 0, 0};
    wall->AddComponent<BoxCollider>();
    auto* probe = GameObject::Create("probe");
    probe->transform.localPosition = {7, 0, 0};
    probe->AddComponent<SphereCollider>()->isTrigger = true;
    probe->AddComponent<Rigidbody>()->SetKinematic(true);
    auto* probeRec = probe->AddComponent<Recorder>();
    auto* ball = Ball({0, 3, 0});
    // In 1.2 s the ball falls about 7 units, from 3 through the zone at the origin to about -4, so
    // both the entry and the exit have happened.
    Steps(60);
    EXPECT_EQ(zoneRec->Count("TriggerEnter:ball"), 1);
    EXPECT_EQ(zoneRec->Count("TriggerExit:ball"), 1);
    EXPECT_LT(ball->transform.position().y, -1.0f) << "fell through the trigger";
    EXPECT_EQ(probeRec->Count("TriggerEnter:wall"), 0);
    // The probe is kinematic and the wall static, so neither is moved by forces; the overlap must
    // be reported all the same.
    probe->transform.localPosition = {9.2f, 0, 0};
    // One step finds the overlap and reports the entry; the second gives the Stay event that is
    // checked below.
    Steps(2);
    EXPECT_EQ(probeRec->Count("TriggerEnter:wall"), 1);
    EXPECT_GE(probeRec->Count("TriggerStay:wall"), 1);
    // A kinematic solid body moved into the static trigger zone is seen too.
    auto* mover = GameObject::Create("mover");
    // Starts high above the zone so that the entry is caused by the later move, not by where the
    // object was created.
    mover->transform.localPosition = {0, 8, 0};
    mover->AddComponent<BoxCollider>();
    mover->AddComponent<Rigidbody>()->SetKinematic(true);
    Steps(2);
    EXPECT_EQ(zoneRec->Count("TriggerEnter:mover"), 0);
    mover->transform.localPosition = {0, 0.5f, 0};
    Steps(2);
    EXPECT_EQ(zoneRec->Count("TriggerEnter:mover"), 1);
}

TEST_F(Physics3DTest, DisabledColliderLetsItsBodyFlyThroughEverything) {
    Floor();
    auto* ball = Ball({0, 2, 0});
    auto* rec = ball->AddComponent<Recorder>();
    ball->GetComponent<SphereCollider>()->SetEnabled(false);
    Steps(60);
    // Free fall from 2 for 1.2 s ends near -5, well past the floor's underside at -1.
    EXPECT_LT(ball->transform.position().y, -3.0f);
    EXPECT_TRUE(rec->log.empty());
}

TEST_F(Physics3DTest, InactiveObjectsLeaveTheWorldAndComeBackWithTheirMotion) {
    auto* ball = Ball({0, 0, 0});
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    Steps(1);
    rb->SetVelocity({1, 0, 0});
    Steps(5);
    ball->SetActive(false);
    RaycastHit hit;
    // The ray is aimed at the ball's current x, about 0.1 after five steps at speed 1, so the miss
    // comes from deactivation and not from a bad aim.
    EXPECT_FALSE(Physics3D::Raycast({ball->transform.position().x, 5, 0}, {0, -1, 0}, hit));
    float x = ball->transform.position().x;
    Steps(5);
    EXPECT_FLOAT_EQ(ball->transform.position().x, x);
    ball->SetActive(true);
    Steps(5);
    // Five steps at the kept speed of 1 cover 5 * 0.02 = 0.1. A velocity lost while inactive would
    // leave the ball at x.
    EXPECT_NEAR(ball->transform.position().x, x + 0.1f, 1e-3f);
}

TEST_F(Physics3DTest, RestingBodiesFallAsleepAndWakeWhenPushed) {
    Floor();
    auto* ball = Ball({0, 0.5f, 0});
    auto* rb = ball->GetComponent<Rigidbody>();
    // Four seconds, because Bullet puts a body to sleep only after it has stayed slow for a while,
    // two seconds by default.
    Steps(200);
    EXPECT_TRUE(rb->IsSleeping());
    rb->AddForce({0, 5, 0}, ForceMode::VelocityChange);
    Steps(1);
    EXPECT_FALSE(rb->IsSleeping());
    // A speed of 5 lifts the ball by nearly 5 * 0.02 = 0.1 in the single step, to about 0.6.
    EXPECT_GT(ball->transform.position().y, 0.55f);
    // The ball is still rising here, so this shows that an explicit Sleep does not wait for the
    // body to slow down.
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(Physics3DTest, TeleportedDynamicBodyStartsFromItsNewTransform) {
    auto* ball = Ball({0, 0, 0});
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    Steps(2);
    ball->transform.localPosition = {5, 5, 5};
    Steps(2);
    EXPECT_NEAR(ball->transform.position().x, 5, 1e-4f);
    RaycastHit hit;
    ASSERT_TRUE(Physics3D::Raycast({5, 10, 5}, {0, -1, 0}, hit));
    // The sphere's top is at 5 + 0.5. Casting a ray as well as reading the transform shows that
    // the collision shape moved too.
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
}

TEST_F(Physics3DTest, EachSceneHasItsOwnWorld) {
    auto* kept = GameObject::Create("kept");
    // Called before the collider is added, so the collider's body is created in the persistent
    // scene's world. The box made next goes into the active scene's world.
    KeepAcrossLoads(kept);
    kept->AddComponent<BoxCollider>();
    GameObject::Create("box")->AddComponent<BoxCollider>()->size = {3, 3, 3};
    PhysicsWorld3D& persistent = Physics3D::WorldOf(engine->persistentScene());
    PhysicsWorld3D& active = Physics3D::World();
    EXPECT_NE(&persistent, &active);
    EXPECT_EQ(persistent.bodyCount(), 1);
    EXPECT_EQ(active.bodyCount(), 1);
    RaycastHit hit;
    ASSERT_TRUE(active.Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

TEST_F(Physics3DTest, LinearAndAngularFactorsLockAxes) {
    auto* ball = Ball({0, 0, 0});
    auto* rb = ball->GetComponent<Rigidbody>();
    // A factor scales motion per axis: 1 leaves y free and 0 locks x and z. The empty angular
    // factor locks all rotation.
    rb->SetLinearFactor({0, 1, 0});
    rb->SetAngularFactor({});
    Steps(1);
    // Off centre on purpose: (0, 0.5, 0) x (4, 4, 4) = (2, 0, -2), so without the lock the push
    // would also spin the ball about x and z.
    rb->AddForceAtPosition({4, 4, 4}, {0, 0.5f, 0}, ForceMode::Impulse);
    Steps(5);
    EXPECT_FLOAT_EQ(ball->transform.position().x, 0);
    EXPECT_FLOAT_EQ(ball->transform.position().z, 0);
    // Rising at 4 for 0.1 s, less the pull of gravity, gives about 0.34.
    EXPECT_GT(ball->transform.position().y, 0.2f);
    EXPECT_FLOAT_EQ(rb->angularVelocity().z, 0);
}

TEST_F(Physics3DTest, CopiesOfOneMeshShareTheirShapeAndBadTrianglesAreLeftOut) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}});
    // The mesh has four vertices, so index 9 of the third triangle is out of range. That triangle
    // is left out while the two good ones still form the floor.
    mesh->SetTriangles({0, 1, 2, 0, 2, 3, 0, 1, 9});
    for (int k = 0; k < 3; ++k) {
        auto* go = GameObject::Create("tile" + std::to_string(k));
        // Tiles are 10 wide and 20 apart, so each ray below can meet one tile only.
        go->transform.localPosition = {float(k) * 20, 0, 0};
        go->AddComponent<MeshCollider>()->sharedMesh = mesh;
    }
    RaycastHit hit;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(Physics3D::Raycast({float(k) * 20 + 1, 3, 1}, {0, -1, 0}, hit)) << k;
        EXPECT_EQ(hit.gameObject()->name, "tile" + std::to_string(k));
    }
    // A changed mesh gets a new shape once its collider is rebuilt.
    mesh->SetVertices({{-5, 1, -5}, {5, 1, -5}, {5, 1, 5}, {-5, 1, 5}});
    engine->Find("tile1")->GetComponent<MeshCollider>()->Rebuild();
    ASSERT_TRUE(Physics3D::Raycast({21, 3, 1}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    // tile0 shares the changed mesh but was not rebuilt, so it must keep the old shape at height
    // 0; the new shape must not overwrite the shared one.
    ASSERT_TRUE(Physics3D::Raycast({1, 3, 1}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
}

TEST_F(Physics3DTest, SettingsComponentSetsTheGravityOfItsScenesWorld) {
    auto* settings = GameObject::Create("Physics")->AddComponent<PhysicsSettings3D>();
    EXPECT_EQ(Physics3D::gravity(), Vec3(0, -9.81f, 0)) << "set when it wakes, which here is at once";
    settings->gravity = {0, -20, 0};
    // Assigning the field does not reach the world by itself here; Awake is called by hand to
    // apply it before the ball starts to fall.
    settings->Awake();
    auto* ball = Ball({0, 0, 0});
    Steps(1);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -20 * 0.02f, 1e-4f);
}

}  // namespace
}  // namespace sandsmash
