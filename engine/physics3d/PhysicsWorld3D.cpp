// Bullet behind the components. Bodies live in one flat array per world, found
// by index; the components keep that index. The per-step path (transform sync,
// step, contact diff) reuses its buffers and allocates nothing once warm.
#include "engine/physics3d/PhysicsWorld3D.h"

#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"

namespace sandsmash {

namespace {

// Bullet's quaternion constructor takes x, y, z, w in the same order as Quat, so components are
// copied straight across. Poses, velocities and normals cross between the two maths types through
// these four helpers.
btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 Ve(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion Bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat Qu(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Both bits go into a body's user index 2 in Rebuild, where the dispatcher can read them without
// looking up the Body record.
constexpr int kFlagHasRigidbody = 1;
constexpr int kFlagTrigger = 2;
// Broadphase groups. Two bodies form a pair when each one's group is in the other's mask, so a
// static body with mask ~2 pairs with group 1 and group 4 but not with another of group 2.
constexpr int kGroupDynamic = 1, kGroupStatic = 2, kGroupTrigger = 4;
constexpr float kTouchDistance = 0.01f;  // contact points closer than this count as touching

// Squared length under 1e-8 means less than 1e-4 apart. The slack absorbs the rounding of a pose
// that went through the transform and back, which would otherwise look like a teleport.
bool Near(Vec3 a, Vec3 b) { return (a - b).SqrLength() < 1e-8f; }
bool Near(Quat a, Quat b) {
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return d > 1.0f - 1e-6f;
}

// Triggers also meet static and kinematic bodies, as long as one side has a Rigidbody.
// Contact manifolds and pair algorithms come from pools of kContactBlock that are
// added as the touching pairs grow and kept for the world's life, so a step
// allocates nothing once warm. Bullet's own default reserves 4096 of each up
// front (4.4 MB per world, touched), where a planet or a tower meets a few dozen.
constexpr int kContactBlock = 256;

// Sizes the configuration's own two pools to one block, so they match the blocks that Dispatcher
// adds later.
btDefaultCollisionConstructionInfo ContactPoolInfo() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kContactBlock;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kContactBlock;
    return info;
}

// Extends Bullet's dispatcher in two ways: its contact pools grow by blocks instead of having a
// fixed size, and pairs with a trigger in them get their own test. The base class knows one
// manifold pool at a time, so the overrides point it at the right one before handing the call on.
class Dispatcher : public btCollisionDispatcher {
public:
    explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
        manifoldPools_.push_back(m_persistentManifoldPoolAllocator);
        algorithmPools_.push_back(m_collisionAlgorithmPoolAllocator);
    }

    btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override {
        // The base class allocates from whatever this pointer names, so it must be aimed at a pool
        // with a free element first. If the first block holds 256 live manifolds, the 257th
        // request goes to a second block.
        m_persistentManifoldPoolAllocator = WithRoom(manifoldPools_, int(sizeof(btPersistentManifold)));
        return btCollisionDispatcher::getNewManifold(a, b);
    }
    // The base class compares the pointer with its current pool to decide how to free the memory.
    // The manifold may lie in an older block than the current one, so the owning pool is put in
    // place for the call and the previous one restored after it.
    void releaseManifold(btPersistentManifold* manifold) override {
        btPoolAllocator* current = m_persistentManifoldPoolAllocator;
        m_persistentManifoldPoolAllocator = Owner(manifoldPools_, manifold, current);
        btCollisionDispatcher::releaseManifold(manifold);
        m_persistentManifoldPoolAllocator = current;
    }
    void* allocateCollisionAlgorithm(int size) override {
        // Every block has the element size of the configuration's pool. An algorithm larger than
        // that cannot fit in a block and comes from the aligned heap instead.
        btPoolAllocator* pool = WithRoom(algorithmPools_, algorithmPools_[0]->getElementSize());
        if (size <= pool->getElementSize()) return pool->allocate(size);
        return btAlignedAlloc(static_cast<size_t>(size), 16);
    }
    // The memory's origin is found by address: a pointer inside one of the blocks goes back to
    // that block, and one that belongs to none came from the heap branch of
    // allocateCollisionAlgorithm.
    void freeCollisionAlgorithm(void* ptr) override {
        for (btPoolAllocator* pool : algorithmPools_)
            if (pool->validPtr(ptr)) {
                pool->freeMemory(ptr);
                return;
            }
        btAlignedFree(ptr);
    }

    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        // The flags of both sides are joined, so it does not matter which one is the trigger. A
        // trigger without a Rigidbody (2) against a body with one (1) gives 3 and goes on; two
        // trigger-only objects give 2 and are turned away.
        int fa = a->getUserIndex2(), fb = b->getUserIndex2();
        if ((fa | fb) & kFlagTrigger) {
            if (!((fa | fb) & kFlagHasRigidbody)) return false;
            // A trigger pair in which neither side is active has nothing new to find, so it is
            // skipped.
            if (!a->isActive() && !b->isActive()) return false;
            return a->checkCollideWith(b) && b->checkCollideWith(a);
        }
        return btCollisionDispatcher::needsCollision(a, b);
    }

private:
    // A pool with a free element, a new block when all are full.
    btPoolAllocator* WithRoom(std::vector<btPoolAllocator*>& pools, int elementSize) {
        for (btPoolAllocator* pool : pools)
            if (pool->getFreeCount() > 0) return pool;
        // The new block is owned here, while the pool lists hold plain pointers, because their
        // first entries belong to the configuration. Blocks are not given back before the
        // dispatcher goes.
        owned_.push_back(std::make_unique<btPoolAllocator>(elementSize, kContactBlock));
        pools.push_back(owned_.back().get());
        return pools.back();
    }
    static btPoolAllocator* Owner(const std::vector<btPoolAllocator*>& pools, void* ptr, btPoolAllocator* fallback) {
        for (btPoolAllocator* pool : pools)
            if (pool->validPtr(ptr)) return pool;
        return fallback;
    }

    std::vector<btPoolAllocator*> manifoldPools_, algorithmPools_;  // the first ones are the configuration's
    std::vector<std::unique_ptr<btPoolAllocator>> owned_;
};

// A hull of few corners boxed by its corners as they lie now, not by its
// turned local box: a turned piece's box is up to 1.7 times too wide along each
// axis, which in a heap of rubble gives several times the pairs to test.
class TightHull : public btConvexHullShape {
public:
    // Above this many corners, transforming each one for every box costs more than the tighter fit
    // is meant to save, so larger hulls use the base class's box.
    static constexpr int kMaxPoints = 16;
    using btConvexHullShape::btConvexHullShape;
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
        const int n = getNumPoints();
        if (n == 0 || n > kMaxPoints) return btConvexHullShape::getAabb(t, aabbMin, aabbMax);
        const btVector3* p = getUnscaledPoints();
        const btVector3& s = getLocalScaling();
        // The box starts at the first corner and grows from there. Starting from zero would
        // wrongly include the world origin.
        aabbMin = aabbMax = t(p[0] * s);
        for (int i = 1; i < n; ++i) {
            const btVector3 w = t(p[i] * s);
            aabbMin.setMin(w);
            aabbMax.setMax(w);
        }
        // The margin is part of the collision surface, so it is added on both sides. With corners
        // at -0.5 and 0.5 and a margin of 0.01 the box runs from -0.51 to 0.51.
        const btVector3 m(getMargin(), getMargin(), getMargin());
        aabbMin -= m;
        aabbMax += m;
    }
};

// Keeps a Bullet shape together with the memory it reads. The triangle array holds pointers into
// both vectors, so they must not be resized once it exists. Members are destroyed in reverse
// order, so the shape goes first, then the array, then the data under them.
struct ShapeData {
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btCollisionShape> shape;
};

}  // namespace

// State of one world. Components name a body by its index in bodies, and Rebuild turns what the
// components say into a Bullet body. A step runs SyncIn, the Bullet step, SyncOut and
// GatherContacts; the last leaves events that wait for Deliver. Member order matters: the world is
// declared after the dispatcher, broadphase, solver and configuration it points to, so it is
// destroyed before them.
struct PhysicsWorld3D::Impl {
    // One slot of the bodies array, reused after its object is gone. The slot is the body of one
    // GameObject and may be fed by a Rigidbody, by several colliders or by both. It is freed when
    // the last of them leaves.
    struct Body {
        // Goes up when the slot is freed and survives its reuse, so a contact remembered from the
        // previous step can tell a new body in the same slot from the old one.
        uint32_t generation = 1;
        bool used = false;
        Handle<GameObject> object;
        Handle<Rigidbody> rigidbody;
        std::vector<Handle<Collider>> members;
        std::vector<Handle<Collider>> shapeColliders;  // compound child order
        std::vector<std::shared_ptr<ShapeData>> shapes;  // shared with other bodies for meshes
        std::unique_ptr<btCompoundShape> compound;
        // Points at the compound when there is one, otherwise at a shape held in shapes. It owns
        // nothing and must be set again whenever those change.
        btCollisionShape* root = nullptr;
        std::unique_ptr<btRigidBody> rb;
        // inWorld says whether Bullet has the body now; dirty asks for a rebuild before the next
        // step or ray cast. solid means at least one collider is enabled, and trigger means that
        // all the enabled ones are triggers.
        bool inWorld = false, dirty = true, solid = false, trigger = false;
        bool dynamic = false, kinematic = false, concave = false, warnedConcave = false;
        uint32_t layerBit = 1;
        // The pose and scale last exchanged with the transform. SyncIn compares against them to
        // find out whether something else moved the object.
        Vec3 lastPos, lastScale{1, 1, 1};
        Quat lastRot;
        // Velocities as they stood just before the Bullet step, with queued impulses already in
        // them. The solver changes the live ones, so impact speeds are worked out from these.
        btVector3 preLin{0, 0, 0}, preAng{0, 0, 0};
        // Sums of what AddForce and AddTorque asked for since the last step, one per mode. SyncIn
        // applies and clears them, with pending saying whether there is anything to apply.
        btVector3 force{0, 0, 0}, torque{0, 0, 0}, accel{0, 0, 0}, angAccel{0, 0, 0};
        btVector3 impulse{0, 0, 0}, angImpulse{0, 0, 0}, velChange{0, 0, 0}, angVelChange{0, 0, 0};
        bool pending = false;
    };
    // A touching pair after the step. Index a is below b, so two bodies give the same key
    // whichever order Bullet reports them in.
    struct Pair {
        int a, b;
        uint32_t genA, genB;
        int childA, childB;
        bool trigger;
        Vec3 point, normal;  // normal from b toward a
        float impulse;
        int count;
        // a fills the high 32 bits and b the low ones, so sorting by key orders pairs by a and
        // then by b: (2, 9) comes before (3, 4).
        uint64_t Key() const { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
    };
    enum class EventKind { Enter, Stay, Exit };
    // Holds handles instead of pointers because delivery comes later, and handlers of earlier
    // events may have destroyed the objects by then.
    struct Event {
        EventKind kind;
        Pair pair;
        Handle<GameObject> objA, objB;
        Handle<Collider> colA, colB;
        Handle<Rigidbody> rbA, rbB;
        Vec3 velA, velB;  // at the contact point, before the step
    };

    // What decides the content of a mesh shape. The scale is baked into the vertices and a hull
    // differs from a triangle mesh, so both are part of the key next to the mesh and its version.
    struct MeshKey {
        const Mesh* mesh;
        uint64_t version;
        Vec3 scale;
        bool convex;
        bool operator==(const MeshKey&) const = default;
    };
    struct MeshKeyHash {
        size_t operator()(const MeshKey& k) const {
            size_t h = std::hash<const void*>()(k.mesh) ^ (std::hash<uint64_t>()(k.version) << 1);
            h ^= std::hash<float>()(k.scale.x) * 31 + std::hash<float>()(k.scale.y) * 17 +
                 std::hash<float>()(k.scale.z) * 7 + (k.convex ? 1 : 0);
            return h;
        }
    };
    // Both pointers are weak, so the cache keeps neither a mesh nor a shape alive; a shape lives
    // as long as some body holds it. The mesh pointer also shows whether the raw address in the
    // key still belongs to the mesh it was made from.
    struct MeshShape {
        std::weak_ptr<Mesh> mesh;
        std::weak_ptr<ShapeData> data;
    };
    std::unordered_map<MeshKey, MeshShape, MeshKeyHash> meshShapes;
    size_t liveMeshShapes = 0;

    void PruneMeshShapes() {
        for (auto it = meshShapes.begin(); it != meshShapes.end();)
            if (it->second.data.expired() || it->second.mesh.expired()) it = meshShapes.erase(it);
            else ++it;
        liveMeshShapes = meshShapes.size();
    }

    btDefaultCollisionConfiguration config{ContactPoolInfo()};
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<Body> bodies;
    std::vector<int> freeBodies;
    std::vector<Pair> prevPairs, curPairs;
    std::vector<Event> events;
    int liveBodies = 0;

    Impl() {
        world.setGravity({0, -9.81f, 0});
        // Solves the push that separates overlapping bodies apart from their real velocity, so
        // recovering from an overlap does not throw them away from each other.
        world.getSolverInfo().m_splitImpulse = 1;
        // New bodies find their pairs in the next step, not one by one as they are added.
        broadphase.m_deferedcollide = true;
        prevPairs.reserve(256);
        curPairs.reserve(256);
        events.reserve(256);
    }
    ~Impl() {
        // bodies is declared after world and so is destroyed before it. Bullet must let go of the
        // bodies here, or the world would be torn down with pointers to freed ones.
        for (auto& b : bodies)
            if (b.rb && b.inWorld) world.removeRigidBody(b.rb.get());
    }

    // Maps the child number Bullet reports to a component. Without a compound the number is
    // ignored, since for a single triangle mesh it names a triangle. A missing or out-of-range
    // child falls back to the first collider; a body without colliders gives null.
    Collider* ColliderOf(const Body& body, int child) const {
        if (body.shapeColliders.empty()) return nullptr;
        if (body.compound && child >= 0 && child < int(body.shapeColliders.size()))
            return body.shapeColliders[child].Get();
        return body.shapeColliders[0].Get();
    }

    // Does nothing for a body that is already out, so callers need not check. b.dynamic still
    // describes the last build at this point, even when the component has just changed to
    // kinematic, so the motion is saved by what the body was.
    void RemoveFromWorld(Body& b) {
        if (!b.rb || !b.inWorld) return;
        // Keep the motion for when the body comes back (re-enabled object, rebuilt shape).
        if (b.dynamic)
            if (Rigidbody* r = b.rigidbody.Get()) {
                r->velocity_ = Ve(b.rb->getLinearVelocity());
                r->angularVelocity_ = Ve(b.rb->getAngularVelocity());
            }
        world.removeRigidBody(b.rb.get());
        b.inWorld = false;
    }

    // Builds the shape of one collider with the object's scale baked in.
    btCollisionShape* MakeShape(Body& b, Collider& c, Vec3 scale, bool needConvex) {
        auto data = std::make_unique<ShapeData>();
        // Primitive shapes need positive sizes, so a mirroring scale counts by its magnitude.
        // Meshes use the signed scale further down and really are mirrored.
        Vec3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
        if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
            // Bullet takes half sizes: a size of 1 at scale 3 gives 1.5. The floor of 1e-4 keeps a
            // flat or zero-sized box from having no thickness.
            Vec3 h = Vec3::Scale(box->size, s) * 0.5f;
            data->shape = std::make_unique<btBoxShape>(btVector3(std::max(h.x, 1e-4f), std::max(h.y, 1e-4f),
                                                                 std::max(h.z, 1e-4f)));
        } else if (auto* sph = dynamic_cast<SphereCollider*>(&c)) {
            // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1,
            // 2, 1) becomes 1.
            float k = std::max(s.x, std::max(s.y, s.z));
            data->shape = std::make_unique<btSphereShape>(std::max(sph->radius * k, 1e-4f));
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
            float r = cap->radius * std::max(s.x, s.z);
            // Bullet's capsule height is the distance between the centres of the two half-spheres,
            // so they are taken off the total. The default radius 0.5 and height 2 give 1. At
            // scale (2, 1, 1) the radius is 1 and nothing is left, which makes a sphere.
            float h = std::max(cap->height * s.y - 2 * r, 0.0f);
            data->shape = std::make_unique<btCapsuleShape>(std::max(r, 1e-4f), h);
        } else if (auto* mc = dynamic_cast<MeshCollider*>(&c)) {
            std::shared_ptr<Mesh> mesh = mc->sharedMesh;
            if (!mesh)
                if (auto* mf = c.gameObject()->GetComponent<MeshFilter>()) mesh = mf->mesh;
            if (!mesh || mesh->vertices().empty()) {
                Log::Warning("MeshCollider on '%s' has no mesh; it collides as a small sphere",
                             c.gameObject()->name.c_str());
                data->shape = std::make_unique<btSphereShape>(0.05f);
            } else {
                // With fewer than three indices there is not one triangle to build from, so the
                // vertices are used as a hull.
                bool convex = mc->convex || mesh->triangles().size() < 3;
                if (!convex && needConvex) {
                    if (!b.warnedConcave)
                        Log::Warning("MeshCollider on '%s': a moving body needs a convex mesh; "
                                     "using the hull of its vertices",
                                     c.gameObject()->name.c_str());
                    b.warnedConcave = true;
                    convex = true;
                }
                // Copies of one template share their mesh: build its shape once.
                MeshKey key{mesh.get(), mesh->version(), scale, convex};
                if (auto it = meshShapes.find(key); it != meshShapes.end()) {
                    // The shape must still be held by a body and the mesh still be alive. A new
                    // mesh could get the address of a freed one and match its key, and the second
                    // test rejects that entry.
                    if (auto shared = it->second.data.lock(); shared && !it->second.mesh.expired()) {
                        // Set for a cached shape too, since Rebuild relies on it to notice that a
                        // body turning dynamic needs a hull.
                        if (!convex) b.concave = true;
                        b.shapes.push_back(shared);
                        return shared->shape.get();
                    }
                }
                const auto& v = mesh->vertices();
                // Flat x, y, z triples, so vertex i starts at 3 * i. For the triangle mesh Bullet
                // reads this buffer for as long as the shape lives.
                data->vertices.resize(v.size() * 3);
                for (size_t i = 0; i < v.size(); ++i) {
                    data->vertices[i * 3] = v[i].x * scale.x;
                    data->vertices[i * 3 + 1] = v[i].y * scale.y;
                    data->vertices[i * 3 + 2] = v[i].z * scale.z;
                }
                if (convex) {
                    auto hull = std::make_unique<TightHull>(
                        data->vertices.data(), int(v.size()), int(3 * sizeof(btScalar)));
                    // Drops the points inside the hull. That makes collision tests cheaper and can
                    // bring a detailed mesh under TightHull's corner limit.
                    hull->optimizeConvexHull();
                    hull->setMargin(0.01f);
                    // The cached local box was made with the earlier points and margin, so it has
                    // to be computed again after both have changed.
                    hull->recalcLocalAabb();
                    data->shape = std::move(hull);
                } else {
                    // Triangles naming vertices that do not exist are left out.
                    const auto& tris = mesh->triangles();
                    const int n = int(v.size());
                    // The condition t + 2 < size leaves out an incomplete triple at the end: of 8
                    // indices, two triangles are read.
                    for (size_t t = 0; t + 2 < tris.size(); t += 3)
                        if (tris[t] >= 0 && tris[t] < n && tris[t + 1] >= 0 && tris[t + 1] < n &&
                            tris[t + 2] >= 0 && tris[t + 2] < n)
                            data->indices.insert(data->indices.end(), {tris[t], tris[t + 1], tris[t + 2]});
                    // If no triangle survives, one with no area stands in for them, so the tree
                    // below is not built over an empty array.
                    if (data->indices.empty()) data->indices = {0, 0, 0};
                    // The counts and strides describe the two vectors in data, which are complete
                    // by now. Later growth would move them away from under Bullet.
                    data->array = std::make_unique<btTriangleIndexVertexArray>(
                        int(data->indices.size() / 3), data->indices.data(), int(3 * sizeof(int)),
                        int(v.size()), data->vertices.data(), int(3 * sizeof(btScalar)));
                    data->shape = std::make_unique<btBvhTriangleMeshShape>(data->array.get(), true);
                    b.concave = true;
                }
                std::shared_ptr<ShapeData> shared(std::move(data));
                if (meshShapes.size() > 64 + 2 * liveMeshShapes) PruneMeshShapes();
                // Replaces a dead entry with the same key, if the search above found one.
                meshShapes[key] = {mesh, shared};
                ++liveMeshShapes;
                b.shapes.push_back(shared);
                return shared->shape.get();
            }
        } else {
            // A collider of a type not handled above still gets a small sphere, so callers can
            // count on a shape coming back.
            data->shape = std::make_unique<btSphereShape>(0.05f);
        }
        btCollisionShape* out = data->shape.get();
        b.shapes.push_back(std::move(data));
        return out;
    }

    // Builds the shape from the enabled colliders (or, with all of them off, keeps
    // the last shape for the inertia; the body then meets nothing).
    void BuildShape(Body& b, GameObject& go) {
        std::vector<Collider*> enabled, all;
        for (auto& h : b.members)
            if (Collider* c = h.Get()) {
                all.push_back(c);
                if (c->isActiveAndEnabled()) enabled.push_back(c);
            }
        b.solid = !enabled.empty();
        // One collider that is not a trigger makes the whole body push, because the flag belongs
        // to the body and not to a child: a trigger box and a solid sphere on one object give a
        // solid body.
        b.trigger = b.solid;
        for (Collider* c : enabled) b.trigger = b.trigger && c->isTrigger;
        // Returns before lastScale and the shape lists change, so the old shape stays complete and
        // in use.
        if (!b.solid && b.root) return;
        auto& use = b.solid ? enabled : all;
        Vec3 scale = go.transform.lossyScale();
        b.lastScale = scale;
        // Shapes are dropped only after the body stops pointing at them.
        std::vector<std::shared_ptr<ShapeData>> old;
        old.swap(b.shapes);
        std::unique_ptr<btCompoundShape> oldCompound = std::move(b.compound);
        b.shapeColliders.clear();
        b.concave = false;
        bool offset = false;
        // Shapes are built around the body's origin. A collider with an offset needs a compound to
        // place it, even when it is alone.
        for (Collider* c : use) offset = offset || !(c->center == Vec3{});
        // A Rigidbody without colliders still needs a shape for its inertia. It is not solid, so
        // this sphere gets group 0 and touches nothing.
        if (use.empty()) {
            auto data = std::make_unique<ShapeData>();
            data->shape = std::make_unique<btSphereShape>(0.5f);
            b.root = data->shape.get();
            b.shapes.push_back(std::move(data));
        } else if (use.size() == 1 && !offset) {
            // b.dynamic must have been set by the caller, since it decides whether a triangle mesh
            // is allowed.
            b.root = MakeShape(b, *use[0], scale, b.dynamic);
            b.shapeColliders.push_back(use[0]);
        } else {
            b.compound = std::make_unique<btCompoundShape>();
            for (Collider* c : use) {
                btTransform local;
                local.setIdentity();
                // The centre is scaled like the shape itself: (0, 1, 0) on an object of scale 2
                // sits 2 above the origin.
                local.setOrigin(Bt(Vec3::Scale(c->center, scale)));
                b.compound->addChildShape(local, MakeShape(b, *c, scale, b.dynamic));
                b.shapeColliders.push_back(c);
            }
            b.root = b.compound.get();
        }
        // A body that exists already must be moved to the new shape before old and oldCompound go
        // out of scope.
        if (b.rb) b.rb->setCollisionShape(b.root);
    }

    // Puts the body back into the world as what its components say it is now.
    // Shapes are rebuilt when colliders changed, or when a body with a triangle
    // mesh becomes dynamic.
    void Rebuild(int index, bool shapes) {
        Body& b = bodies[index];
        GameObject* go = b.object.Get();
        if (!go) return;
        RemoveFromWorld(b);
        // SyncIn comes back for a dirty body in each step, so the object is picked up in the first
        // one after it turns active. Until then this return keeps the attempt cheap.
        if (!go->activeInHierarchy()) {
            b.dirty = true;  // built again when the object comes back
            return;
        }
        b.dirty = false;
        Rigidbody* rbc = b.rigidbody.Get();
        b.dynamic = rbc && !rbc->isKinematic();
        b.kinematic = rbc && rbc->isKinematic();
        // The reverse does not hold: a body that becomes kinematic keeps the hull it had as a
        // dynamic one until something else rebuilds its shapes.
        if (shapes || !b.root || (b.dynamic && b.concave)) BuildShape(b, *go);

        // Bullet takes mass 0 to mean that forces cannot move the body, which is right for static
        // and kinematic ones. A dynamic body must therefore not reach 0.
        float mass = b.dynamic ? std::max(rbc->mass(), 1e-4f) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (b.dynamic) b.root->calculateLocalInertia(mass, inertia);
        btTransform xf;
        xf.setIdentity();
        b.lastPos = go->transform.position();
        b.lastRot = go->transform.rotation();
        xf.setOrigin(Bt(b.lastPos));
        xf.setRotation(Bt(b.lastRot));
        if (!b.rb) {
            // There is no motion state, so poses are carried by hand in SyncIn and SyncOut.
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.root, inertia);
            b.rb = std::make_unique<btRigidBody>(info);
            // Contacts and ray hits find their way back to the slot through this number. It is set
            // once, as a Bullet body stays in its slot until it is freed.
            b.rb->setUserIndex(index);
        } else {
            b.rb->setCollisionShape(b.root);
            b.rb->setMassProps(mass, inertia);
        }
        btRigidBody& body = *b.rb;
        body.setWorldTransform(xf);
        // Bullet derives a kinematic body's velocity from the step between this pose and the world
        // one. Setting both keeps a rebuild from looking like a sudden movement.
        body.setInterpolationWorldTransform(xf);
        // The inverse inertia in world axes depends on the rotation, so it is refreshed after the
        // pose and mass have been set.
        body.updateInertiaTensor();
        // The same btRigidBody may have been static, kinematic or a trigger before, so the old
        // marks are cleared before the new ones go on.
        int flags = body.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        else if (!b.dynamic) flags |= btCollisionObject::CF_STATIC_OBJECT;
        // Contacts are still found and turned into events, but the solver applies nothing for
        // them.
        if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body.setCollisionFlags(flags);
        body.setUserIndex2((rbc ? kFlagHasRigidbody : 0) | (b.trigger ? kFlagTrigger : 0));
        // Friction and bounciness are kept per body, so the first collider in the shape decides
        // for all of them.
        Collider* first = b.shapeColliders.empty() ? nullptr : b.shapeColliders[0].Get();
        body.setFriction(first ? first->friction : 0.6f);
        body.setRestitution(first ? first->bounciness : 0.0f);
        body.setCcdMotionThreshold(0);
        if (rbc) {
            body.setDamping(std::clamp(rbc->drag(), 0.0f, 1.0f), std::clamp(rbc->angularDrag(), 0.0f, 1.0f));
            body.setSleepingThresholds(rbc->sleepLinear_, rbc->sleepAngular_);
            body.setLinearFactor(Bt(rbc->linearFactor_));
            body.setAngularFactor(Bt(rbc->angularFactor_));
            if (rbc->ccd_ && b.dynamic) {
                btVector3 c;
                btScalar r;
                // Sweeping starts once a step moves the body further than half its bounding
                // radius. For a radius of 0.25 that is 0.125, or 6.25 length/s at a step of 0.02
                // s; the swept sphere then has radius 0.1.
                b.root->getBoundingSphere(c, r);
                body.setCcdMotionThreshold(r * 0.5f);
                body.setCcdSweptSphereRadius(r * 0.4f);
            }
        }
        body.setLinearVelocity({0, 0, 0});
        body.setAngularVelocity({0, 0, 0});
        // A kinematic body must not fall asleep, or it would stop pushing what rests on it.
        body.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        body.setDeactivationTime(0);
        // Brings back the motion RemoveFromWorld saved, or what SetVelocity stored while the body
        // was out.
        if (b.dynamic) {
            body.setLinearVelocity(Bt(rbc->velocity_));
            body.setAngularVelocity(Bt(rbc->angularVelocity_));
        }
        bool gravityOn = rbc ? rbc->useGravity() : true;
        // addRigidBody gives world gravity to dynamic bodies without this flag, so it has to be
        // right before the body is added.
        if (gravityOn) body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        else body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Static and kinematic bodies never meet each other, so the broadphase keeps
        // no pairs between them (a tower of kinematic parts would make thousands);
        // triggers get a group of their own so they still meet the static ones.
        int group = 0, mask = 0;
        // With group and mask 0 the broadphase makes no pairs for the body, which is how one
        // without enabled colliders stays in motion and touches nothing.
        if (b.solid) {
            if (b.dynamic) group = kGroupDynamic, mask = -1;
            else if (b.trigger) group = kGroupTrigger, mask = -1;
            else group = kGroupStatic, mask = ~kGroupStatic;
        }
        world.addRigidBody(&body, group, mask);
        // Clears a gravity the same btRigidBody may have kept from an earlier time in the world.
        if (!gravityOn) body.setGravity({0, 0, 0});
        b.inWorld = true;
    }

    // The last enabled collider went off: the body keeps moving but meets nothing.
    void MakeGhost(Body& b) {
        if (!b.rb || !b.inWorld) return;
        b.solid = false;
        b.trigger = false;
        // Bullet reads group and mask when a body is added, so they change by removing and adding
        // it. The btRigidBody itself stays, and its velocity with it.
        world.removeRigidBody(b.rb.get());
        world.addRigidBody(b.rb.get(), 0, 0);
        if (!(b.rb->getFlags() & BT_DISABLE_WORLD_GRAVITY)) b.rb->setGravity(world.getGravity());
    }

    // Run before ray casts, so colliders added or changed since the last step are seen. Clean
    // bodies are left as they are: a transform moved since that step does not show in a ray cast
    // until SyncIn has run.
    void FlushDirty() {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i].used && bodies[i].dirty) Rebuild(int(i), true);
    }

    // Kinematic/static bodies follow their transforms; dynamic ones notice teleports.
    void SyncIn(float dt) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            Body& b = bodies[i];
            if (!b.used) continue;
            if (b.dirty) Rebuild(int(i), true);
            if (!b.inWorld) continue;
            GameObject* go = b.object.Get();
            if (!go) continue;
            btRigidBody& body = *b.rb;
            // The mask keeps the shift below 32, the width of the type: layer 3 gives bit 8, and
            // layer 33 wraps round to layer 1.
            b.layerBit = 1u << (unsigned(go->layer) & 31u);
            Vec3 pos = go->transform.position();
            Quat rot = go->transform.rotation();
            // Skipped without enabled colliders, because BuildShape then returns without updating
            // lastScale and the difference would cause a rebuild in every step.
            if (b.solid) {
                Vec3 scale = go->transform.lossyScale();
                if (!Near(scale, b.lastScale)) {
                    Rebuild(int(i), true);
                    if (!b.inWorld) continue;
                }
            }
            // For a static body the last pose changes only when this is true, so very small moves
            // add up until they pass the limit instead of being lost.
            bool moved = !Near(pos, b.lastPos) || !Near(rot, b.lastRot);
            if (!b.dynamic) {
                if (moved || b.kinematic) {
                    btTransform xf(Bt(rot), Bt(pos));
                    body.setWorldTransform(xf);
                    // For a kinematic body the interpolation pose is left at the previous step.
                    // Bullet takes the difference as its velocity, which is what lets a moving
                    // platform carry and push things.
                    if (!b.kinematic) body.setInterpolationWorldTransform(xf);
                    b.lastPos = pos;
                    b.lastRot = rot;
                }
            } else {
                if (moved) {
                    btTransform xf(Bt(rot), Bt(pos));
                    body.setWorldTransform(xf);
                    body.setInterpolationWorldTransform(xf);
                    // A sleeping body is not stepped, so one that was moved must be woken or it
                    // would hang where it was put.
                    body.activate(true);
                    b.lastPos = pos;
                    b.lastRot = rot;
                }
                if (b.pending) {
                    // An impulse is divided by the mass and a velocity change is not. For a mass
                    // of 2, an impulse of 4 and a velocity change of 1 along y add 2 + 1 = 3, and
                    // a linear factor of 0 on y would cancel it.
                    btVector3 lin = body.getLinearVelocity() +
                                    (b.impulse * body.getInvMass() + b.velChange) * body.getLinearFactor();
                    // Angular acceleration goes straight into the velocity, multiplied by dt, so
                    // no inertia is involved: 5 radians/s² over 0.02 s adds 0.1. The impulse
                    // passes through the inverse inertia in world axes.
                    btVector3 ang = body.getAngularVelocity() +
                                    (body.getInvInertiaTensorWorld() * b.angImpulse + b.angVelChange +
                                     b.angAccel * dt) * body.getAngularFactor();
                    body.setLinearVelocity(lin);
                    body.setAngularVelocity(ang);
                    // The inverse of the inverse mass. Bullet divides forces by the mass again
                    // during the step, so an acceleration of 10 on mass 2 goes in as force 20 and
                    // gives 0.2 length/s over 0.02 s.
                    float m = body.getInvMass() > 0 ? 1.0f / body.getInvMass() : 0.0f;
                    body.applyCentralForce(b.force + b.accel * m);
                    body.applyTorque(b.torque);
                    body.activate(true);
                    b.force = b.torque = b.accel = b.angAccel = btVector3(0, 0, 0);
                    b.impulse = b.angImpulse = b.velChange = b.angVelChange = btVector3(0, 0, 0);
                    b.pending = false;
                }
            }
            // Taken after the queued impulses and before the solver runs, so a ball hit in this
            // step reports the speed it was hit to.
            b.preLin = body.getLinearVelocity();
            b.preAng = body.getAngularVelocity();
        }
    }

    // Writes the result of the step to the transforms. A body that is not active is skipped.
    void SyncOut() {
        for (auto& b : bodies) {
            if (!b.used || !b.inWorld || !b.dynamic || !b.rb->isActive()) continue;
            GameObject* go = b.object.Get();
            if (!go) continue;
            const btTransform& xf = b.rb->getWorldTransform();
            Vec3 p = Ve(xf.getOrigin());
            Quat q = Qu(xf.getRotation());
            go->transform.SetPosition(p);
            go->transform.SetRotation(q);
            // Without this, the next SyncIn would take the engine's own write for a teleport and
            // wake the body.
            b.lastPos = p;
            b.lastRot = q;
        }
    }

    // Turns Bullet's manifolds into a sorted list with one entry per pair of bodies, then compares
    // it with the list from the previous step to find what began, went on or ended.
    void GatherContacts() {
        curPairs.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int count = 0;
            btVector3 point(0, 0, 0), normal(0, 0, 0);
            float impulse = 0;
            int childA = -1, childB = -1;
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                // A manifold also holds points that are close but apart. Those beyond the limit do
                // not count, and a manifold with nothing but such points is no contact.
                if (pt.getDistance() > kTouchDistance) continue;
                // The first touching point names the colliders for the event, even when the others
                // lie on different children.
                if (count == 0) {
                    childA = pt.m_index0;
                    childB = pt.m_index1;
                }
                ++count;
                // A contact has one point on each surface; the middle of the two is summed here
                // and divided by count below.
                point += (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
                normal += pt.m_normalWorldOnB;
                impulse += pt.getAppliedImpulse();
            }
            if (count == 0) continue;
            const btCollisionObject* oa = m->getBody0();
            const btCollisionObject* ob = m->getBody1();
            Pair p;
            p.a = oa->getUserIndex();
            p.b = ob->getUserIndex();
            // Bullet's default user index is -1, so an object that did not get a slot number is
            // left out.
            if (p.a < 0 || p.b < 0 || p.a >= int(bodies.size()) || p.b >= int(bodies.size())) continue;
            p.childA = childA;
            p.childB = childB;
            p.point = Ve(point / btScalar(count));
            p.normal = Ve(normal).Normalized();
            // Puts the lower index first. The children change places as well, and the normal turns
            // round so that it still points from b toward a.
            if (p.a > p.b) {
                std::swap(p.a, p.b);
                std::swap(p.childA, p.childB);
                p.normal = -p.normal;
            }
            p.genA = bodies[p.a].generation;
            p.genB = bodies[p.b].generation;
            p.trigger = bodies[p.a].trigger || bodies[p.b].trigger;
            p.impulse = impulse;
            p.count = count;
            curPairs.push_back(p);
        }
        std::sort(curPairs.begin(), curPairs.end(),
                  [](const Pair& x, const Pair& y) { return x.Key() < y.Key(); });
        // Compound shapes give one manifold per child pair: merge them.
        size_t w = 0;
        for (size_t r = 0; r < curPairs.size(); ++r) {
            if (w > 0 && curPairs[w - 1].Key() == curPairs[r].Key()) {
                Pair& d = curPairs[w - 1];
                const Pair& s = curPairs[r];
                float total = float(d.count + s.count);
                // Weighted by the number of points: one point at x = 0 and three at x = 4 give (0
                // + 12) / 4 = 3. The counts must be added after this, as the weights are the old
                // ones.
                d.point = (d.point * float(d.count) + s.point * float(s.count)) / total;
                d.normal = (d.normal + s.normal).Normalized();
                d.impulse += s.impulse;
                d.count += s.count;
            } else {
                curPairs[w++] = curPairs[r];
            }
        }
        curPairs.resize(w);

        size_t i = 0, j = 0;
        // Walks both sorted lists together. A key found only in the new list has begun, one found
        // only in the old list has ended, and one in both goes on. Both lists must be sorted and
        // free of duplicates for this to hold.
        while (i < curPairs.size() || j < prevPairs.size()) {
            if (j >= prevPairs.size() || (i < curPairs.size() && curPairs[i].Key() < prevPairs[j].Key())) {
                Push(EventKind::Enter, curPairs[i++]);
            } else if (i >= curPairs.size() || prevPairs[j].Key() < curPairs[i].Key()) {
                Push(EventKind::Exit, prevPairs[j++]);
            } else {
                // The slot numbers can match although one body was replaced. If slot 7 went from
                // generation 1 to 2, its old contact is ended and a new one begun instead of
                // reporting a Stay.
                bool same = curPairs[i].genA == prevPairs[j].genA && curPairs[i].genB == prevPairs[j].genB;
                if (same) {
                    Push(EventKind::Stay, curPairs[i]);
                } else {
                    Push(EventKind::Exit, prevPairs[j]);
                    Push(EventKind::Enter, curPairs[i]);
                }
                ++i;
                ++j;
            }
        }
        // The current list becomes the reference for the next step, and the old buffer is kept for
        // filling again.
        std::swap(prevPairs, curPairs);
    }

    // Adds an event with handles and velocities looked up now. An exit carries the point, normal
    // and impulse of the last step in which the two touched.
    void Push(EventKind kind, const Pair& p) {
        Event e;
        e.kind = kind;
        e.pair = p;
        Body& a = bodies[p.a];
        Body& b = bodies[p.b];
        if (kind == EventKind::Exit) {
            // If either body has left its slot, the exit is dropped, so destroying an object does
            // not bring OnCollisionExit or OnTriggerExit to what it was touching.
            if (!a.used || !b.used || a.generation != p.genA || b.generation != p.genB) return;
        }
        e.objA = a.object;
        e.objB = b.object;
        e.rbA = a.rigidbody;
        e.rbB = b.rigidbody;
        e.colA = ColliderOf(a, p.childA);
        e.colB = ColliderOf(b, p.childB);
        e.velA = PointVelocity(a, p.point);
        e.velB = PointVelocity(b, p.point);
        events.push_back(e);
    }

    // Velocity of a point on a turning body: the linear part plus spin cross arm. Spinning at 2
    // radians/s around z, a point 3 along x from the centre moves at 6 along y.
    Vec3 PointVelocity(const Body& b, Vec3 point) const {
        if (!b.rb) return {};
        btVector3 r = Bt(point) - b.rb->getCenterOfMassPosition();
        return Ve(b.preLin + b.preAng.cross(r));
    }

    // Handlers may destroy or change anything: the objects are looked up again
    // before every call, and the walk stops once either side is gone.
    static void DeliverTo(const Event& e, int side) {
        Handle<GameObject> selfH = side == 0 ? e.objA : e.objB;
        Handle<GameObject> otherH = side == 0 ? e.objB : e.objA;
        // Goes by index and reads the list again in each round, because a handler may add or
        // remove components.
        for (size_t k = 0;; ++k) {
            GameObject* self = selfH.Get();
            GameObject* other = otherH.Get();
            if (!self || !other || k >= self->components().size()) return;
            Component* comp = self->components()[k].get();
            auto* h = dynamic_cast<CollisionHandler3D*>(comp);
            if (!h || !comp->isActiveAndEnabled()) continue;
            Collider* otherCol = (side == 0 ? e.colB : e.colA).Get();
            if (e.pair.trigger) {
                // Trigger handlers take a reference, so without a live collider there is nothing
                // to pass. Collision handlers get a pointer, which may be null.
                if (!otherCol) return;
                if (e.kind == EventKind::Enter) h->OnTriggerEnter(*otherCol);
                else if (e.kind == EventKind::Stay) h->OnTriggerStay(*otherCol);
                else h->OnTriggerExit(*otherCol);
                continue;
            }
            Collision c;
            c.gameObject = other;
            c.collider = otherCol;
            c.thisCollider = (side == 0 ? e.colA : e.colB).Get();
            c.rigidbody = (side == 0 ? e.rbB : e.rbA).Get();
            // For a ball on side 0 falling at -5 onto a floor at rest this is 0 - (-5) = 5 upward.
            // The floor's handler gets the opposite.
            c.relativeVelocity = side == 0 ? e.velB - e.velA : e.velA - e.velB;
            c.point = e.pair.point;
            c.normal = side == 0 ? e.pair.normal : -e.pair.normal;
            c.impulse = e.pair.impulse;
            c.contactCount = e.pair.count;
            if (e.kind == EventKind::Enter) h->OnCollisionEnter(c);
            else if (e.kind == EventKind::Stay) h->OnCollisionStay(c);
            else h->OnCollisionExit(c);
        }
    }

    void Deliver() {
        for (size_t i = 0; i < events.size(); ++i) {
            // A copy, so the event stays valid even if events is reallocated while a handler runs.
            const Event e = events[i];
            DeliverTo(e, 0);
            DeliverTo(e, 1);
        }
        // The list is emptied here and nowhere else, so events of several steps would queue up in
        // order until this runs.
        events.clear();
    }
};

// ------------------------------------------------------------------ world

PhysicsWorld3D::PhysicsWorld3D() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the full Impl, which is complete only in
// this source.
PhysicsWorld3D::~PhysicsWorld3D() = default;

Vec3 PhysicsWorld3D::gravity() const { return Ve(impl_->world.getGravity()); }

// Bullet passes a new gravity on to its active bodies. The loop also reaches sleeping bodies and
// those out of the world for the moment, leaving out the ones that have gravity switched off. It
// does not wake sleepers.
void PhysicsWorld3D::SetGravity(Vec3 g) {
    impl_->world.setGravity(Bt(g));
    for (auto& b : impl_->bodies)
        if (b.used && b.rb && !(b.rb->getFlags() & BT_DISABLE_WORLD_GRAVITY)) b.rb->setGravity(Bt(g));
}

int PhysicsWorld3D::bodyCount() const { return impl_->liveBodies; }
// After a step the newest list is in prevPairs, because GatherContacts swaps the two at its end.
int PhysicsWorld3D::contactPairCount() const { return int(impl_->prevPairs.size()); }

// The order is fixed: transforms go in before Bullet moves anything, and contacts are read while
// the manifolds of this step are there. Events are left for DeliverEvents, so no handler runs in
// the middle of a step.
void PhysicsWorld3D::Step(float dt) {
    if (dt <= 0) return;
    impl_->SyncIn(dt);
    // With 0 substeps Bullet takes one step of exactly dt and does not gather time or interpolate.
    // The engine already calls at a fixed rate.
    impl_->world.stepSimulation(dt, 0, dt);
    impl_->SyncOut();
    impl_->GatherContacts();
}

void PhysicsWorld3D::DeliverEvents() { impl_->Deliver(); }

// Called as each component wakes. The first one on an object creates the slot and the later ones
// find it through their siblings, so they end up with the same index whatever order they wake in.
// The Bullet body is not made here but in the next rebuild.
int PhysicsWorld3D::Join(GameObject& go, Rigidbody* rb, Collider* col) {
    auto& bodies = impl_->bodies;
    int index = -1;
    // Another component of the same object may already own a body.
    if (auto* other = go.GetComponent<Rigidbody>(); other && other != rb && other->body_ >= 0 &&
                                                    other->world_.lock().get() == this)
        index = other->body_;
    if (index < 0)
        for (auto& c : go.components())
            if (auto* oc = dynamic_cast<Collider*>(c.get()); oc && oc != col && oc->body_ >= 0 &&
                                                             oc->world_.lock().get() == this) {
                index = oc->body_;
                break;
            }
    if (index < 0) {
        if (!impl_->freeBodies.empty()) {
            index = impl_->freeBodies.back();
            impl_->freeBodies.pop_back();
        } else {
            index = int(bodies.size());
            // May move the array, which makes references and pointers to a Body invalid. For that
            // reason b is fetched again below, and components keep an index.
            bodies.emplace_back();
        }
        auto& b = bodies[index];
        uint32_t gen = b.generation;
        // Resets everything from the last owner except the generation, which has to go on
        // counting.
        b = Impl::Body{};
        b.generation = gen;
        b.used = true;
        b.object = &go;
        ++impl_->liveBodies;
    }
    auto& b = bodies[index];
    if (rb) b.rigidbody = rb;
    if (col) b.members.push_back(col);
    b.dirty = true;
    return index;
}

// The counterpart of Join. The slot is freed when the last component goes; until then the body
// stays and is rebuilt from what is left, so a destroyed Rigidbody leaves a static body behind if
// colliders remain.
void PhysicsWorld3D::Leave(int index, Rigidbody* rb, Collider* col) {
    if (index < 0 || index >= int(impl_->bodies.size())) return;
    auto& b = impl_->bodies[index];
    if (!b.used) return;
    if (rb && b.rigidbody.id() == rb->id()) b.rigidbody.Reset();
    if (col) {
        auto& m = b.members;
        m.erase(std::remove_if(m.begin(), m.end(), [&](const Handle<Collider>& h) { return h.id() == col->id(); }),
                m.end());
    }
    bool empty = b.members.empty() && b.rigidbody.id().IsNone();
    if (empty) {
        impl_->RemoveFromWorld(b);
        // The Bullet body goes before the shapes it points to. The new generation makes contacts
        // remembered from this slot count as ended.
        b.rb.reset();
        b.shapes.clear();
        b.compound.reset();
        b.used = false;
        ++b.generation;
        impl_->freeBodies.push_back(index);
        --impl_->liveBodies;
    } else {
        // Out of the world at once; built again (if anything remains) before the next step.
        impl_->RemoveFromWorld(b);
        b.dirty = true;
    }
}

void PhysicsWorld3D::MarkDirty(int index) {
    if (index >= 0 && index < int(impl_->bodies.size()) && impl_->bodies[index].used)
        impl_->bodies[index].dirty = true;
}

// Rebuilds at once instead of marking, so a call such as SetVelocity right after
// SetKinematic(false) already finds a dynamic body.
void PhysicsWorld3D::RefreshBodyType(int index) {
    if (index >= 0 && index < int(impl_->bodies.size()) && impl_->bodies[index].used)
        impl_->Rebuild(index, impl_->bodies[index].dirty);
}

// Also called when a Rigidbody is disabled. An inactive object leaves the world; an active one
// with no enabled collider keeps moving as a ghost; otherwise the body is taken out and built
// again from the rest.
void PhysicsWorld3D::ColliderDisabled(int index) {
    if (index < 0 || index >= int(impl_->bodies.size()) || !impl_->bodies[index].used) return;
    auto& b = impl_->bodies[index];
    GameObject* go = b.object.Get();
    if (!go || !go->activeInHierarchy()) {
        impl_->RemoveFromWorld(b);
        b.dirty = true;
        return;
    }
    int remaining = 0;
    for (auto& h : b.members)
        if (Collider* c = h.Get(); c && c->isActiveAndEnabled()) ++remaining;
    // A ghost reuses the body as it stands, which a dirty one may not match, so that one takes the
    // path of a rebuild.
    if (remaining == 0 && !b.dirty) impl_->MakeGhost(b);
    else {
        impl_->RemoveFromWorld(b);
        b.dirty = true;
    }
}

namespace {

// Decides per body whether a ray may hit it. Bullet asks before testing the shape, so a rejected
// body costs little and does not hide what lies behind it.
struct RayFilter {
    const PhysicsWorld3D::Impl* impl;
    uint32_t layerMask;
    bool hitTriggers;
    bool Accept(const btCollisionObject* o) const {
        int i = o->getUserIndex();
        if (i < 0 || i >= int(impl->bodies.size())) return false;
        const auto& b = impl->bodies[i];
        if (!b.used || !b.solid) return false;
        if (b.trigger && !hitTriggers) return false;
        return (b.layerBit & layerMask) != 0;
    }
};

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    RayFilter filter;
    int child = -1;
    ClosestRay(const btVector3& a, const btVector3& b, RayFilter f)
        : ClosestRayResultCallback(a, b), filter(f) {}
    // The base test compares Bullet's groups. A ray has group 1 by default, which the masks of
    // dynamic, static and trigger bodies include, while a ghost with mask 0 fails.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ClosestRayResultCallback::needsCollision(proxy) &&
               filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        // The base class stores this hit and shortens the ray to it, so later results lie no
        // further away and child ends up belonging to the nearest.
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
};

struct AllRay : btCollisionWorld::RayResultCallback {
    RayFilter filter;
    btVector3 from, to;
    struct Hit {
        const btCollisionObject* object;
        float fraction;
        btVector3 normal;
        int child;
    };
    std::vector<Hit> hits;
    AllRay(const btVector3& a, const btVector3& b, RayFilter f) : filter(f), from(a), to(b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return RayResultCallback::needsCollision(proxy) &&
               filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // Some shapes report the normal in the object's own axes, so it is turned into world axes.
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // One hit per body: keep the nearest.
        for (auto& h : hits)
            if (h.object == r.m_collisionObject) {
                if (r.m_hitFraction < h.fraction) h = {r.m_collisionObject, r.m_hitFraction, n, -1};
                return m_closestHitFraction;
            }
        hits.push_back({r.m_collisionObject, r.m_hitFraction, n,
                        r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1});
        m_collisionObject = r.m_collisionObject;
        // The fraction is returned unchanged, so the ray keeps its full length and bodies further
        // away are reported too.
        return m_closestHitFraction;
    }
};

}  // namespace

bool PhysicsWorld3D::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
                             uint32_t layerMask, bool hitTriggers) const {
    Vec3 dir = direction.Normalized();
    // Written as a negated comparison so that a NaN distance is refused as well. In both early
    // returns, and on a miss, hit is left as it was.
    if (dir.SqrLength() == 0 || !(maxDistance > 0)) return false;
    // Keeps the end point finite, for instance when infinity is passed. The same value must be
    // used below, as fractions are relative to this length.
    maxDistance = std::min(maxDistance, 1e6f);
    impl_->FlushDirty();
    btVector3 from = Bt(origin), to = Bt(origin + dir * maxDistance);
    ClosestRay cb(from, to, RayFilter{impl_.get(), layerMask, hitTriggers});
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    const auto& b = impl_->bodies[cb.m_collisionObject->getUserIndex()];
    hit.point = Ve(cb.m_hitPointWorld);
    hit.normal = Ve(cb.m_hitNormalWorld).Normalized();
    // The fraction is a share of the full ray: 0.25 of a 40 long ray is 10.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.colliderHandle = impl_->ColliderOf(b, cb.child);
    hit.objectHandle = b.object;
    return true;
}

std::vector<RaycastHit> PhysicsWorld3D::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                                   uint32_t layerMask, bool hitTriggers) const {
    std::vector<RaycastHit> out;
    Vec3 dir = direction.Normalized();
    if (dir.SqrLength() == 0 || !(maxDistance > 0)) return out;
    maxDistance = std::min(maxDistance, 1e6f);
    impl_->FlushDirty();
    btVector3 from = Bt(origin), to = Bt(origin + dir * maxDistance);
    AllRay cb(from, to, RayFilter{impl_.get(), layerMask, hitTriggers});
    impl_->world.rayTest(from, to, cb);
    // Bullet reports bodies in the order its tree visits them, not by distance.
    std::sort(cb.hits.begin(), cb.hits.end(), [](auto& x, auto& y) { return x.fraction < y.fraction; });
    for (auto& h : cb.hits) {
        const auto& b = impl_->bodies[h.object->getUserIndex()];
        RaycastHit r;
        r.distance = h.fraction * maxDistance;
        r.point = origin + dir * r.distance;
        r.normal = Ve(h.normal).Normalized();
        r.colliderHandle = impl_->ColliderOf(b, h.child);
        r.objectHandle = b.object;
        out.push_back(r);
    }
    return out;
}

// ------------------------------------------------------------------ engine hook-up

namespace {

// The worlds of one engine, with the scene each belongs to. The lambdas registered in WorldsOf
// share ownership of it.
struct EngineWorlds {
    Engine* engine = nullptr;
    std::vector<std::pair<const Scene*, std::shared_ptr<PhysicsWorld3D>>> worlds;
};

// Finds an engine's state again. The pointers are weak, so this static list does not keep worlds
// alive after their engine.
std::vector<std::pair<Engine*, std::weak_ptr<EngineWorlds>>>& Registry() {
    static std::vector<std::pair<Engine*, std::weak_ptr<EngineWorlds>>> registry;
    return registry;
}

std::shared_ptr<EngineWorlds> WorldsOf(Engine& engine) {
    auto& reg = Registry();
    // Expired entries go first, so a new engine at the address of a destroyed one gets a state of
    // its own.
    reg.erase(std::remove_if(reg.begin(), reg.end(), [](auto& e) { return e.second.expired(); }), reg.end());
    for (auto& e : reg)
        if (e.first == &engine)
            if (auto s = e.second.lock()) return s;
    auto state = std::make_shared<EngineWorlds>();
    state->engine = &engine;
    // The engine's system lists own the state, so it goes with the engine.
    engine.fixedStepSystems.push_back([state](float dt) {
        // Counts by index and holds the world by shared_ptr, because code run inside the loop may
        // ask for a new world and so move the vector.
        for (size_t i = 0; i < state->worlds.size(); ++i) {
            auto w = state->worlds[i].second;
            w->Step(dt);
        }
    });
    engine.afterFixedStepSystems.push_back([state] {
        for (size_t i = 0; i < state->worlds.size(); ++i) {
            auto w = state->worlds[i].second;
            w->DeliverEvents();
        }
    });
    // Drops the world of a scene that is neither active nor persistent, but not before its bodies
    // have left. The scene pointers are only compared here, not followed.
    engine.endOfFrame.push_back([state] {
        Engine& e = *state->engine;
        auto& ws = state->worlds;
        ws.erase(std::remove_if(ws.begin(), ws.end(),
                                [&](auto& w) {
                                    bool loaded = w.first == &e.activeScene() || w.first == &e.persistentScene();
                                    return !loaded && w.second->bodyCount() == 0;
                                }),
                 ws.end());
    });
    reg.emplace_back(&engine, state);
    return state;
}

}  // namespace

std::shared_ptr<PhysicsWorld3D> PhysicsWorldFor(Engine& engine, const Scene& scene) {
    auto state = WorldsOf(engine);
    for (auto& w : state->worlds)
        if (w.first == &scene) return w.second;
    auto world = std::make_shared<PhysicsWorld3D>();
    // A scene gets its world at the first request, so one without physics costs nothing.
    state->worlds.emplace_back(&scene, world);
    return world;
}

PhysicsWorld3D& Physics3D::World() {
    Engine* e = Engine::Current();
    // The reference outlives the temporary shared_ptr because the engine's list holds the world
    // too. There must be a current engine, as its pointer is used without a check.
    return *PhysicsWorldFor(*e, e->activeScene());
}

PhysicsWorld3D& Physics3D::WorldOf(const Scene& scene) { return *PhysicsWorldFor(*Engine::Current(), scene); }

bool Physics3D::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                        bool hitTriggers) {
    return World().Raycast(origin, direction, hit, maxDistance, layerMask, hitTriggers);
}

bool Physics3D::Raycast(Vec3 origin, Vec3 direction, float maxDistance) {
    RaycastHit hit;
    return World().Raycast(origin, direction, hit, maxDistance);
}

std::vector<RaycastHit> Physics3D::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                              bool hitTriggers) {
    return World().RaycastAll(origin, direction, maxDistance, layerMask, hitTriggers);
}

Vec3 Physics3D::gravity() { return World().gravity(); }
void Physics3D::SetGravity(Vec3 g) { World().SetGravity(g); }

// ------------------------------------------------------------------ access for components

struct PhysicsAccess {
    // The way from a component to its live Bullet body. It gives null without a world, a valid
    // slot or a body in the world, and the setters then just store their value for the next
    // Rebuild to apply. The results are for use at once: a later Join may move the Body that out
    // points to.
    static btRigidBody* Body(const std::weak_ptr<PhysicsWorld3D>& w, int index, PhysicsWorld3D::Impl::Body** out = nullptr) {
        auto world = w.lock();
        if (!world || index < 0 || index >= int(world->impl_->bodies.size())) return nullptr;
        auto& b = world->impl_->bodies[index];
        if (!b.used || !b.rb || !b.inWorld) return nullptr;
        if (out) *out = &b;
        return b.rb.get();
    }
};

namespace {

std::shared_ptr<PhysicsWorld3D> WorldForComponent(Component& c) {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    GameObject* go = c.gameObject();
    // An object that is not in a scene yet is counted as part of the active one.
    const Scene* scene = go->scene() ? go->scene() : &e->activeScene();
    return PhysicsWorldFor(*e, *scene);
}

}  // namespace

// ------------------------------------------------------------------ settings

void PhysicsSettings3D::Awake() {
    if (auto w = WorldForComponent(*this)) w->SetGravity(gravity);
}

// ------------------------------------------------------------------ Collider

void Collider::Awake() {
    auto w = WorldForComponent(*this);
    // Without an engine the component keeps body_ at -1, and later calls find no world and do
    // nothing.
    if (!w) return;
    world_ = w;
    body_ = w->Join(*gameObject(), nullptr, this);
}

void Collider::OnEnable() {
    if (auto w = world_.lock()) w->MarkDirty(body_);
}

void Collider::OnDisable() {
    // At once, so a ray cast later in the same frame misses it.
    if (auto w = world_.lock()) w->ColliderDisabled(body_);
}

void Collider::OnDestroy() {
    // Must come before body_ is reset, as it needs the old index. Afterwards the component counts
    // as having no world.
    if (auto w = world_.lock()) w->Leave(body_, nullptr, this);
    body_ = -1;
    world_.reset();
}

void Collider::Rebuild() {
    if (auto w = world_.lock()) w->MarkDirty(body_);
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject()->GetComponent<Rigidbody>(); }

void Collider::WorldBounds(Vec3& min, Vec3& max) const {
    min = max = {};
    if (btRigidBody* b = PhysicsAccess::Body(world_, body_)) {
        btVector3 lo, hi;
        // The box comes from the body's whole shape, so several colliders on one object get the
        // same one.
        b->getAabb(lo, hi);
        min = Ve(lo);
        max = Ve(hi);
    }
}

void Collider::DumpFields(nlohmann::json& out) const {
    out["isTrigger"] = isTrigger;
    out["enabled"] = enabled();
}

Rigidbody* RaycastHit::rigidbody() const {
    GameObject* go = gameObject();
    return go ? go->GetComponent<Rigidbody>() : nullptr;
}

// ------------------------------------------------------------------ Rigidbody

void Rigidbody::Awake() {
    auto w = WorldForComponent(*this);
    if (!w) return;
    world_ = w;
    body_ = w->Join(*gameObject(), this, nullptr);
}

void Rigidbody::OnEnable() {
    if (auto w = world_.lock()) w->MarkDirty(body_);
}

void Rigidbody::OnDisable() {
    if (auto w = world_.lock()) w->ColliderDisabled(body_);
}

void Rigidbody::OnDestroy() {
    if (auto w = world_.lock()) w->Leave(body_, this, nullptr);
    body_ = -1;
    world_.reset();
}

void Rigidbody::SetMass(float mass) {
    // Zero would make the body immovable in Bullet, so anything not above zero becomes a tiny
    // mass.
    mass_ = mass > 0 ? mass : 1e-4f;
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b); rb && b->dynamic) {
        btVector3 inertia;
        // Resistance to turning depends on both mass and shape, so it is worked out anew.
        // Otherwise a heavier body would still spin like the light one.
        b->root->calculateLocalInertia(mass_, inertia);
        rb->setMassProps(mass_, inertia);
        rb->updateInertiaTensor();
    }
}

void Rigidbody::SetUseGravity(bool on) {
    useGravity_ = on;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_)) {
        if (on) {
            rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            // The world hands out gravity when a body is added or when gravity changes, so
            // switching it on in between needs this direct call. The wake-up lets a sleeping body
            // start to fall.
            if (auto w = world_.lock()) rb->setGravity(Bt(w->gravity()));
            rb->activate(true);
        } else {
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity({0, 0, 0});
        }
    }
}

void Rigidbody::SetKinematic(bool on) {
    if (on == isKinematic_) return;
    // Cleared before the rebuild, which reads these fields. They may still hold the speed from
    // before the body became kinematic, and that would come back here.
    if (!on) velocity_ = angularVelocity_ = Vec3{};
    isKinematic_ = on;
    if (auto w = world_.lock()) w->RefreshBodyType(body_);
}

void Rigidbody::SetDamping(float linear, float angular) {
    // The stored values may exceed 1 while Bullet gets at most 1: after SetDamping(3, 0), drag()
    // returns 3 and the body uses 1.
    drag_ = std::max(0.0f, linear);
    angularDrag_ = std::max(0.0f, angular);
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_))
        rb->setDamping(std::min(drag_, 1.0f), std::min(angularDrag_, 1.0f));
}

void Rigidbody::SetContinuousCollision(bool on) {
    ccd_ = on;
    // The sweep sizes come from the shape's bounding sphere, which Rebuild measures, so the body
    // is only marked here.
    if (auto w = world_.lock()) w->MarkDirty(body_);
}

void Rigidbody::SetSleepThresholds(float linear, float angular) {
    sleepLinear_ = linear;
    sleepAngular_ = angular;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_)) rb->setSleepingThresholds(linear, angular);
}

void Rigidbody::SetLinearFactor(Vec3 f) {
    linearFactor_ = f;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_)) rb->setLinearFactor(Bt(f));
}

void Rigidbody::SetAngularFactor(Vec3 f) {
    angularFactor_ = f;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_)) rb->setAngularFactor(Bt(f));
}

Vec3 Rigidbody::velocity() const {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b); rb && b->dynamic)
        return Ve(rb->getLinearVelocity());
    // For a kinematic body this is the speed Bullet derived from how its transform moved, not one
    // that was set.
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_); rb && isKinematic_) return Ve(rb->getLinearVelocity());
    return velocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b); rb && b->dynamic) {
        rb->setLinearVelocity(Bt(v));
        rb->activate(true);
        return;
    }
    // Kept for the moment the body enters the world. For a kinematic body the call has no effect,
    // since its transform decides the motion.
    if (!isKinematic_) velocity_ = v;
}

Vec3 Rigidbody::angularVelocity() const {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b); rb && (b->dynamic || b->kinematic))
        return Ve(rb->getAngularVelocity());
    return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b); rb && b->dynamic) {
        rb->setAngularVelocity(Bt(w));
        rb->activate(true);
        return;
    }
    if (!isKinematic_) angularVelocity_ = w;
}

Vec3 Rigidbody::worldCenterOfMass() const {
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_)) return Ve(rb->getCenterOfMassPosition());
    return transform().position();
}

// Adds to the sums in Body instead of calling Bullet, so several calls before a step work together
// and all modes start with that step. A body that is out of the world or not dynamic ignores the
// call.
void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (!PhysicsAccess::Body(world_, body_, &b) || !b->dynamic) return;
    btVector3 f = Bt(force);
    switch (mode) {
        case ForceMode::Force: b->force += f; break;
        case ForceMode::Acceleration: b->accel += f; break;
        case ForceMode::Impulse: b->impulse += f; break;
        case ForceMode::VelocityChange: b->velChange += f; break;
    }
    b->pending = true;
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b);
    if (!rb || !b->dynamic) return;
    AddForce(force, mode);
    // The off-centre part becomes a torque of arm cross force. A force of 2 along z, applied 1
    // above the centre, gives (2, 0, 0), a turn around x.
    Vec3 arm = worldPoint - Ve(rb->getCenterOfMassPosition());
    AddTorque(Vec3::Cross(arm, force), mode);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (!PhysicsAccess::Body(world_, body_, &b) || !b->dynamic) return;
    btVector3 t = Bt(torque);
    switch (mode) {
        case ForceMode::Force: b->torque += t; break;
        case ForceMode::Acceleration: b->angAccel += t; break;
        case ForceMode::Impulse: b->angImpulse += t; break;
        case ForceMode::VelocityChange: b->angVelChange += t; break;
    }
    b->pending = true;
}

// Sets the transform alone; SyncIn brings it to Bullet at the next step. On a dynamic body it
// therefore acts as a teleport.
void Rigidbody::MovePosition(Vec3 p) { transform().SetPosition(p); }
void Rigidbody::MoveRotation(Quat q) { transform().SetRotation(q); }

bool Rigidbody::IsSleeping() const {
    btRigidBody* rb = PhysicsAccess::Body(world_, body_);
    return rb && rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    PhysicsWorld3D::Impl::Body* b = nullptr;
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_, &b); rb && b->dynamic) {
        // The velocities are cleared so the body does not go on with its old motion when it is
        // woken. Forces already queued still wake it at the next step.
        rb->setLinearVelocity({0, 0, 0});
        rb->setAngularVelocity({0, 0, 0});
        rb->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (btRigidBody* rb = PhysicsAccess::Body(world_, body_)) rb->activate(true);
}

void Rigidbody::DumpFields(nlohmann::json& out) const {
    // Read through velocity(), so the dump shows the live value for a body in the world and the
    // stored one otherwise.
    Vec3 v = velocity();
    out["mass"] = mass_;
    out["isKinematic"] = isKinematic_;
    out["useGravity"] = useGravity_;
    out["velocity"] = {v.x, v.y, v.z};
}

}  // namespace sandsmash
