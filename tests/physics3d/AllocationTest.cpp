// The per-step path (transform sync, step, contact diff, event delivery) must not
// allocate once its buffers are warm: counted through the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/Engine.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "engine/render/Primitives.h"
#include "tests/support/EngineFixture.h"

namespace {
// Counting is off except around the measured steps, so setup and gtest's own allocations are left
// out. Both are atomic because operator new may be called from any thread.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the allocator for the whole program this is linked into, not just these tests. Code
// that calls malloc directly is not counted.
void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    // malloc(0) may return null, which would look like a failure here, so a size of zero asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted exactly once.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms are replaced as well, since the compiler may call either and memory from malloc
// must go back through free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace sandsmash {
namespace {

class Bouncer : public Component, public CollisionHandler3D {
public:
    int hits = 0;
    void OnCollisionEnter(const Collision& c) override {
        ++hits;
        // Throwing the ball up again on each new contact makes contacts keep ending and starting,
        // so the contact diff and event delivery have work in each run.
        if (auto* rb = GetComponent<Rigidbody>()) rb->SetVelocity({0, 5, 0});
        (void)c;
    }
    void OnCollisionStay(const Collision&) override { ++hits; }
};

using PhysicsAllocationTest = testing::EngineTest;

TEST_F(PhysicsAllocationTest, SteppingABusyWorldAllocatesNothing) {
    auto* floor = GameObject::Create("floor");
    floor->AddComponent<BoxCollider>()->size = {40, 1, 40};
    floor->transform.localPosition = {0, -0.5f, 0};
    auto* column = GameObject::Create("column");
    for (int k = 0; k < 12; ++k) {
        auto* part = GameObject::Create("part", column);
        // Twelve parts in three rows of four: k = 7 gives x = 3 - 1.5 = 1.5 and y = 2 + 1 = 3.
        part->transform.localPosition = {float(k % 4) - 1.5f, 2.0f + float(k / 4), 0};
        part->AddComponent<MeshFilter>()->mesh = Primitives::Cube(0.5f);
        part->AddComponent<MeshCollider>()->convex = true;
        part->AddComponent<Rigidbody>()->SetKinematic(true);
    }
    std::vector<Bouncer*> bouncers;
    for (int k = 0; k < 20; ++k) {
        auto* ball = GameObject::Create("ball");
        // Four layers of five balls, 1.1 apart with a diameter of 1, so they start without
        // touching. The lowest layer hangs 0.1 above the floor's top at y = 0.
        ball->transform.localPosition = {float(k % 5) * 1.1f - 2, 0.6f + float(k / 5) * 1.2f, 3};
        ball->AddComponent<Rigidbody>();
        ball->AddComponent<SphereCollider>()->radius = 0.5f;
        bouncers.push_back(ball->AddComponent<Bouncer>());
    }
    auto world = PhysicsWorldFor(*engine, engine->activeScene());
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Turning the parent moves all twelve kinematic parts, so the measured steps include
            // transform sync.
            column->transform.Rotate({0, 2, 0});
            world->Step(0.02f);
            world->DeliverEvents();
        }
    };
    step(100);  // warm: buffers and Bullet's pools grown
    g_allocations = 0;
    g_counting = true;
    step(50);
    // Switched off before the check, since gtest may allocate while it reports.
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    int hits = 0;
    for (auto* b : bouncers) hits += b->hits;
    EXPECT_GT(hits, 20) << "the balls kept bouncing while counted";
}

class Toucher : public Component, public CollisionHandler3D {
public:
    int enters = 0;
    void OnCollisionEnter(const Collision&) override { ++enters; }
};

// The contact pools start small and grow by blocks: more touching pairs than
// one block holds all meet, and once grown the steps allocate nothing.
TEST_F(PhysicsAllocationTest, MoreTouchingPairsThanOneContactBlockAllMeetWithoutAllocating) {
    auto* floor = GameObject::Create("floor");
    floor->AddComponent<BoxCollider>()->size = {60, 1, 60};
    floor->transform.localPosition = {0, -0.5f, 0};
    std::vector<Toucher*> touchers;
    for (int k = 0; k < 600; ++k) {
        auto* ball = GameObject::Create("ball");
        // A grid of 25 by 24 with 1.5 between centres, so balls of diameter 1 meet the floor but
        // not each other: 600 pairs. At height 0.49 with radius 0.5 each starts 0.01 deep in the
        // floor and touches without having to fall.
        ball->transform.localPosition = {float(k % 25) * 1.5f - 18, 0.49f, float(k / 25) * 1.5f - 18};
        ball->AddComponent<Rigidbody>();
        ball->AddComponent<SphereCollider>()->radius = 0.5f;
        touchers.push_back(ball->AddComponent<Toucher>());
    }
    auto world = PhysicsWorldFor(*engine, engine->activeScene());
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            world->Step(0.02f);
            world->DeliverEvents();
        }
    };
    step(20);
    // A pair lost while the pools grow would leave its ball with no enter event, and the message
    // names that ball.
    for (size_t k = 0; k < touchers.size(); ++k) ASSERT_GE(touchers[k]->enters, 1) << "ball " << k;
    g_allocations = 0;
    g_counting = true;
    step(20);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
}  // namespace sandsmash
