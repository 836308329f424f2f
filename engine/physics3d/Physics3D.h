// 3D rigid-body physics on Bullet, behind components and handles. Game code sees
// no Bullet type:
//
//   auto* rb = ball->AddComponent<Rigidbody>();          // dynamic, gravity on
//   ball->AddComponent<SphereCollider>()->radius = 0.25f;
//   part->AddComponent<MeshCollider>()->convex = true;   // uses the MeshFilter's mesh
//   part->AddComponent<Rigidbody>()->SetKinematic(true);  // follows its transform
//   RaycastHit hit;
//   if (Physics3D::Raycast(origin, dir, hit)) hit.gameObject()->...;
//
// Each scene has its own world. A scene object with a Rigidbody and/or colliders
// is one body: its enabled colliders form the body's shape; colliders without a
// Rigidbody make a static body that still follows its transform when moved.
// The engine steps every world once per fixed step (0.02 s): kinematic and
// static bodies take their world transform (through their parents), dynamic
// bodies are stepped and write theirs back. Contacts found in the step become
// events that are delivered after it, to every active component on either
// object that implements CollisionHandler3D.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class GameObject;
class Mesh;
class Scene;
class Collider;
class Rigidbody;
class PhysicsWorld3D;

enum class ForceMode {
    Force,           // mass × length / s², acts through the next step
    Acceleration,    // length / s², acts through the next step, mass ignored
    Impulse,         // mass × length / s, added at the start of the next step
    VelocityChange,  // length / s, added at the start of the next step, mass ignored
};

// One contact between two bodies, as seen from the object receiving it.
struct Collision {
    GameObject* gameObject = nullptr;  // the other object
    Collider* collider = nullptr;      // the other object's collider that was touched
    Rigidbody* rigidbody = nullptr;    // the other object's body, if it has a Rigidbody
    Collider* thisCollider = nullptr;  // our own collider that was touched
    // Other's velocity minus ours at the contact point, just before the step: a
    // ball dropping onto the floor sees an upward vector whose length is the
    // impact speed.
    Vec3 relativeVelocity;
    Vec3 point;          // average of the contact points, world space
    Vec3 normal;         // from the other object toward this one
    float impulse = 0;   // total impulse the solver applied in the step
    int contactCount = 0;
};

// Mix into a component to receive events: class Ball : public Component, public CollisionHandler3D.
// Handlers run after the step, so they may destroy, disable or move bodies freely.
class CollisionHandler3D {
public:
    virtual ~CollisionHandler3D() = default;
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Handle<Collider> colliderHandle;
    Handle<GameObject> objectHandle;

    Collider* collider() const { return colliderHandle.Get(); }
    GameObject* gameObject() const { return objectHandle.Get(); }
    Rigidbody* rigidbody() const;
};

// Common base of the shapes. Shape fields are read when the body is built
// (after the scene builder set them); call Rebuild() after changing them later.
class Collider : public Component {
public:
    bool isTrigger = false;  // reports OnTrigger* and pushes nothing
    Vec3 center;             // offset in the object's local space
    float friction = 0.6f;
    float bounciness = 0.0f;

    void Rebuild();
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider as Bullet sees it (zero size when not in a world).
    void WorldBounds(Vec3& min, Vec3& max) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    const char* TypeName() const override { return "Collider"; }
    void DumpFields(nlohmann::json& out) const override;

protected:
    friend class PhysicsWorld3D;
    std::weak_ptr<PhysicsWorld3D> world_;
    int body_ = -1;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    const char* TypeName() const override { return "BoxCollider"; }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    const char* TypeName() const override { return "SphereCollider"; }
};

// Along local y: total height including the two half-spheres.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    const char* TypeName() const override { return "CapsuleCollider"; }
};

// From a Mesh (the MeshFilter's when sharedMesh is unset). Convex: the hull of
// the vertices, usable on dynamic bodies. Not convex: the triangles themselves,
// for static and kinematic bodies only (a dynamic body falls back to the hull,
// with one warning line).
class MeshCollider : public Collider {
public:
    std::shared_ptr<Mesh> sharedMesh;
    bool convex = false;
    const char* TypeName() const override { return "MeshCollider"; }
};

class Rigidbody : public Component {
public:
    // Settings: safe to call at any time, before or after the body exists.
    void SetMass(float mass);
    float mass() const { return mass_; }
    void SetUseGravity(bool on);
    bool useGravity() const { return useGravity_; }
    // A kinematic body is moved by its transform (and its parents'), pushes
    // dynamic bodies and is not pushed. Turning it off lets the body fly from
    // where it is, at rest.
    void SetKinematic(bool on);
    bool isKinematic() const { return isKinematic_; }
    void SetDamping(float linear, float angular);
    float drag() const { return drag_; }
    float angularDrag() const { return angularDrag_; }
    // Sweeps the body each step so a fast one cannot pass through thin walls.
    void SetContinuousCollision(bool on);

    // State.
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(Vec3 w);
    Vec3 worldCenterOfMass() const;

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    // Kinematic bodies: where to be at the next step (the transform is set now).
    void MovePosition(Vec3 worldPosition);
    void MoveRotation(Quat worldRotation);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();
    // Below these speeds (length/s, radians/s) for 2 s a body falls asleep.
    void SetSleepThresholds(float linear, float angular);
    // Per-axis share of motion the body may take: (0, 1, 0) lets it move only
    // up and down, (0, 0, 0) as angular factor keeps it from turning.
    void SetLinearFactor(Vec3 factor);
    void SetAngularFactor(Vec3 factor);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    const char* TypeName() const override { return "Rigidbody"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    friend class PhysicsWorld3D;
    std::weak_ptr<PhysicsWorld3D> world_;
    int body_ = -1;
    float mass_ = 1.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool ccd_ = false;
    float drag_ = 0.0f, angularDrag_ = 0.05f;
    float sleepLinear_ = 0.2f, sleepAngular_ = 0.2f;
    Vec3 linearFactor_{1, 1, 1}, angularFactor_{1, 1, 1};
    Vec3 velocity_, angularVelocity_;  // kept while the body is not in a world
};

// Scene data for the world of the scene it is in: applied when it wakes, that
// is once the scene is the active one (a builder runs before that).
class PhysicsSettings3D : public Component {
public:
    Vec3 gravity{0, -9.81f, 0};
    void Awake() override;
    const char* TypeName() const override { return "PhysicsSettings3D"; }
};

// Queries and settings of the active scene's world (created on first use).
class Physics3D {
public:
    static PhysicsWorld3D& World();
    static PhysicsWorld3D& WorldOf(const Scene& scene);

    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit,
                        float maxDistance = 1e6f, uint32_t layerMask = 0xffffffffu,
                        bool hitTriggers = false);
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = 1e6f);
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction,
                                              float maxDistance = 1e6f,
                                              uint32_t layerMask = 0xffffffffu,
                                              bool hitTriggers = false);
    static Vec3 gravity();
    static void SetGravity(Vec3 g);
};

}  // namespace sandsmash
