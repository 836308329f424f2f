// 2D physics on Box2D: rigid bodies (dynamic, kinematic), circle, box and
// polygon colliders, triggers, and collision / trigger events.
//
//   auto* rb = ball->AddComponent<Rigidbody2D>();          // dynamic by default
//   ball->AddComponent<CircleCollider2D>()->radius = 0.5f;
//   auto* sand = region->AddComponent<PolygonCollider2D>();  // no body: static
//   sand->SetPathCount(2);
//   sand->SetPath(0, outer);                                // closed loops; a path
//   sand->SetPath(1, hole);                                 // inside another is a hole
//
// The world steps at the engine's fixed step, after every FixedUpdate
// (MovePosition / MoveRotation asked for there apply in that step). Before
// the step, transforms that game code moved are carried into the bodies and
// changed colliders are rebuilt; after it, bodies write their poses back.
// Contacts that begin during the step are gathered and delivered after it to
// every enabled component of both objects that derives from
// CollisionListener2D, so listeners may create, destroy and change bodies
// freely (nothing is touched inside Box2D's callbacks).
//
// A collider attaches to the nearest enabled Rigidbody2D on its object or
// its ancestors; without one it gets a static body of its own that follows
// its transform. Shapes take the collider object's world scale.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class b2Body;
class b2Fixture;
class b2World;

namespace sandsmash {

class Collider2D;
class Rigidbody2D;
class GameObject;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

// What a listener gets when two colliders start touching.
struct Collision2D {
    Handle<GameObject> gameObject;     // the other object
    Handle<Collider2D> collider;       // the other collider
    Handle<Collider2D> otherCollider;  // this side's collider
    Vec2 relativeVelocity;             // other's velocity minus this one's, at the contact
    Vec2 point;                        // first contact point (world)
    Vec2 normal;                       // from this side toward the other
    float relativeSpeed() const { return relativeVelocity.Length(); }
};

// Mixed into a component to receive physics events of its object.
class CollisionListener2D {
public:
    virtual ~CollisionListener2D() = default;
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
};

class Rigidbody2D : public Component {
public:
    float gravityScale = 1;
    float linearDrag = 0;
    float angularDrag = 0.05f;
    bool freezeRotation = false;
    bool isBullet = false;  // continuous collision against other moving bodies

    RigidbodyType2D bodyType() const { return type_; }
    void SetBodyType(RigidbodyType2D type);
    bool isKinematic() const { return type_ == RigidbodyType2D::Kinematic; }

    Vec2 position() const;
    float rotation() const;  // degrees, counter-clockwise
    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    float mass() const;
    bool IsAwake() const;
    void WakeUp();

    // Moves the body to this pose during the next step (kinematic bodies push
    // what they meet); the latest call before the step wins.
    void MovePosition(Vec2 position);
    void MoveRotation(float degrees);
    void AddForce(Vec2 force);
    void AddImpulse(Vec2 impulse);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    const char* TypeName() const override { return "Rigidbody2D"; }
    void DumpFields(nlohmann::json& out) const override;

    b2Body* body() const { return body_; }  // null while disabled

private:
    friend class Physics2DWorld;
    void Create();
    void Release();

    RigidbodyType2D type_ = RigidbodyType2D::Dynamic;
    b2Body* body_ = nullptr;
    bool hasMovePosition_ = false, hasMoveRotation_ = false, moved_ = false;
    Vec2 movePosition_;
    float moveRotation_ = 0;
    Vec3 syncedPosition_;
    float syncedAngle_ = 0;
    int listIndex_ = -1;
};

class Collider2D : public Component {
public:
    Vec2 offset;
    bool isTrigger = false;
    float density = 1;
    float friction = 0.4f;
    float bounciness = 0;

    // Rebuilds the shapes before the next step (after changing a setting).
    void MarkDirty() { dirty_ = true; }
    // Rebuilds now when anything changed (tests, and code that queries at once).
    void Rebuild();
    Rigidbody2D* attachedRigidbody() const;
    int fixtureCount() const { return static_cast<int>(fixtures_.size()); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpFields(nlohmann::json& out) const override;

protected:
    // Adds this collider's fixtures to `body`; `toBody` maps a point of the
    // collider's local space into the body's frame, `scale` is its world scale.
    struct Placement {
        float m[6];  // 2x3 affine: x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5
        Vec2 scale;
        Vec2 Map(Vec2 p) const { return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]}; }
    };
    virtual void BuildShapes(b2Body& body, const Placement& place) = 0;
    b2Fixture* AddFixture(b2Body& body, const void* shape);  // a b2Shape
    bool dirty_ = true;

private:
    friend class Physics2DWorld;
    friend class Rigidbody2D;
    void DestroyFixtures();
    void Detach();  // the body went away under us

    std::vector<b2Fixture*> fixtures_;
    b2Body* body_ = nullptr;   // the body the fixtures are on
    bool ownsBody_ = false;    // a static body of our own
    Handle<Rigidbody2D> rigidbody_;
    Vec3 syncedPosition_, syncedScale_;
    float syncedAngle_ = 0;
    int listIndex_ = -1;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    const char* TypeName() const override { return "CircleCollider2D"; }
    void DumpFields(nlohmann::json& out) const override;

protected:
    void BuildShapes(b2Body& body, const Placement& place) override;
};

class BoxCollider2D : public Collider2D {
public:
    Vec2 size{1, 1};
    const char* TypeName() const override { return "BoxCollider2D"; }
    void DumpFields(nlohmann::json& out) const override;

protected:
    void BuildShapes(b2Body& body, const Placement& place) override;
};

// Closed paths. On a static body each path is a loop of edges and a path
// lying inside another one is a hole, so the solid part is what an even-odd
// fill of the paths covers; loops are oriented to push things out of the
// solid part whatever order their points come in. On a moving body a convex
// path of up to 8 points is a solid polygon, any other path a loop.
class PolygonCollider2D : public Collider2D {
public:
    int pathCount() const { return static_cast<int>(paths_.size()); }
    void SetPathCount(int count);
    // Setting the same points again changes nothing (no rebuild).
    void SetPath(int index, const Vec2* points, int count);
    void SetPath(int index, const std::vector<Vec2>& points) {
        SetPath(index, points.data(), static_cast<int>(points.size()));
    }
    const std::vector<Vec2>& GetPath(int index) const;
    int totalPointCount() const;

    const char* TypeName() const override { return "PolygonCollider2D"; }
    void DumpFields(nlohmann::json& out) const override;

protected:
    void BuildShapes(b2Body& body, const Placement& place) override;

private:
    std::vector<std::vector<Vec2>> paths_;
    // Scratch kept between rebuilds so a rebuild allocates nothing once warm.
    std::vector<Vec2> mapped_;
    std::vector<int> starts_;
    std::vector<uint8_t> depth_;
};

// The world: one per engine, on a persistent object made on first use.
class Physics2DWorld : public Component {
public:
    Vec2 gravity{0, -9.81f};
    int velocityIterations = 8;
    int positionIterations = 3;

    // The live world, made (on a persistent "Physics2D" object) when there is none.
    static Physics2DWorld& Get();
    static Physics2DWorld* Find();

    // One step of dt seconds: sync in, step, sync out, deliver events.
    // The engine calls it at every fixed step; tests may call it directly.
    void Step(float dt);
    // Carries moved transforms and changed colliders into Box2D now.
    void SyncTransforms();

    int bodyCount() const;
    int contactEventsLastStep() const { return lastEvents_; }
    b2World* world() const { return world_.get(); }

    struct DebugLine {
        Vec2 a, b;
        bool sensor, awake;
    };
    // The outline of every fixture in world space, for debug overlays.
    void CollectDebugLines(std::vector<DebugLine>& out) const;

    Physics2DWorld();
    ~Physics2DWorld() override;
    void OnDestroy() override;

    const char* TypeName() const override { return "Physics2DWorld"; }
    void DumpFields(nlohmann::json& out) const override;

    struct Event {
        ObjectId a, b;  // colliders
        Vec2 velocityA, velocityB, point, normal;  // normal from a to b
        bool trigger;
    };

private:
    friend class Rigidbody2D;
    friend class Collider2D;
    class Listener;

    void AddBody(Rigidbody2D& rb);
    void RemoveBody(Rigidbody2D& rb);
    void AddCollider(Collider2D& c);
    void RemoveCollider(Collider2D& c);
    void DetachCollidersOf(b2Body* body);
    void Deliver();
    static inline Handle<Physics2DWorld> instance_;

    std::unique_ptr<b2World> world_;
    std::unique_ptr<Listener> listener_;
    std::vector<Handle<Rigidbody2D>> bodies_;
    std::vector<Handle<Collider2D>> colliders_;
    std::vector<Event> events_, delivering_;
    int lastEvents_ = 0;
    bool stepping_ = false;
};

namespace Physics2D {
// Shorthand for Physics2DWorld::Get().gravity and friends.
inline Physics2DWorld& World() { return Physics2DWorld::Get(); }
}  // namespace Physics2D

}  // namespace sandsmash
