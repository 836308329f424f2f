// One physics world (one per scene). Game code normally goes through Physics3D
// and the components; the world is public for its settings, its queries and so
// tests and benchmarks can step it. Bullet stays inside the .cpp.
#pragma once

#include <memory>
#include <vector>

#include "engine/physics3d/Physics3D.h"

namespace sandsmash {

class Engine;

class PhysicsWorld3D : public std::enable_shared_from_this<PhysicsWorld3D> {
public:
    PhysicsWorld3D();
    ~PhysicsWorld3D();
    PhysicsWorld3D(const PhysicsWorld3D&) = delete;
    PhysicsWorld3D& operator=(const PhysicsWorld3D&) = delete;

    Vec3 gravity() const;
    void SetGravity(Vec3 g);

    bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = 1e6f,
                 uint32_t layerMask = 0xffffffffu, bool hitTriggers = false) const;
    std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = 1e6f,
                                       uint32_t layerMask = 0xffffffffu,
                                       bool hitTriggers = false) const;

    // The engine calls these once per fixed step (Step from fixedStepSystems,
    // DeliverEvents from afterFixedStepSystems).
    void Step(float dt);
    void DeliverEvents();

    int bodyCount() const;        // bodies that exist (in the world or not)
    int contactPairCount() const;  // touching pairs after the last step

    struct Impl;  // Bullet's side; defined in the .cpp only

private:
    friend class Rigidbody;
    friend class Collider;
    std::unique_ptr<Impl> impl_;

    // Membership of the components (called by Rigidbody / Collider).
    int Join(GameObject& go, Rigidbody* rb, Collider* col);
    void Leave(int body, Rigidbody* rb, Collider* col);
    void MarkDirty(int body);
    void RefreshBodyType(int body);
    void ColliderDisabled(int body);

    friend struct PhysicsAccess;
};

// The world a component on this object belongs to (created on first use), and
// the engine hook-up that steps every world of an engine.
std::shared_ptr<PhysicsWorld3D> PhysicsWorldFor(Engine& engine, const Scene& scene);

}  // namespace sandsmash
