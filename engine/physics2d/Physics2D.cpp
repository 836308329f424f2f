/*
 * Runs a Box2D world behind components and keeps object transforms and Box2D bodies in agreement.
 * Each fixed step pushes transform changes and dirty colliders into the world, applies body
 * settings and requested moves, steps Box2D, writes the new poses back and then delivers the
 * contacts. Contacts are only recorded while Box2D is stepping, so listeners run when the world is
 * unlocked. A dirty collider gets its fixtures made anew at the next sync, on the body of the
 * nearest enabled rigidbody at or above it, or else on a static body of its own. The synced poses
 * remembered by both component kinds tell moves by game code from moves by the simulation.
 */
#include "engine/physics2d/Physics2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace sandsmash {

namespace {

// Transforms and the public rigidbody calls use degrees, Box2D uses radians.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
// Loop points closer than this are merged (Box2D refuses near-zero edges).
constexpr float kWeld = 2.0f * b2_linearSlop;

// PolygonCollider2D::BuildShapes casts arrays of Vec2 to arrays of b2Vec2, so a field added to
// Vec2 has to stop the build here.
static_assert(sizeof(Vec2) == sizeof(b2Vec2), "paths are handed to Box2D as they are");

b2Vec2 B(Vec2 v) { return {v.x, v.y}; }
Vec2 V(b2Vec2 v) { return {v.x, v.y}; }

// A fixture's user data names its collider: the collider's id where a pointer has
// room for it, else (32-bit targets such as the browser build) the collider itself,
// which always outlives its fixtures.
uintptr_t Pack(const Collider2D& collider) {
    if constexpr (sizeof(uintptr_t) >= 8) {
        const ObjectId id = collider.id();
        // Index 5 with generation 3 packs to 0x0000000500000003. Going by id means Deliver can
        // look the collider up later and find out that it has gone.
        return (static_cast<uint64_t>(id.index) << 32) | id.generation;
    } else {
        return reinterpret_cast<uintptr_t>(&collider);
    }
}
ObjectId Unpack(uintptr_t v) {
    if constexpr (sizeof(uintptr_t) >= 8) {
        const uint64_t bits = v;
        return {static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits & 0xffffffffu)};
    } else {
        // This reads the collider itself, so it may only run while the fixture exists, as it does
        // inside BeginContact.
        return reinterpret_cast<const Collider2D*>(v)->id();
    }
}

b2BodyType ToB2(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Dynamic: return b2_dynamicBody;
        case RigidbodyType2D::Kinematic: return b2_kinematicBody;
        case RigidbodyType2D::Static: return b2_staticBody;
    }
    return b2_dynamicBody;
}

const char* Name(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Dynamic: return "Dynamic";
        case RigidbodyType2D::Kinematic: return "Kinematic";
        case RigidbodyType2D::Static: return "Static";
    }
    return "";
}

float AngleZ(const Transform& t) { return t.eulerAnglesZ().z; }

// Calls f on every enabled CollisionListener2D of the object. Listeners may add
// components (they join the end) or destroy things (that happens later).
template <class F>
void Notify(Handle<GameObject> target, F&& f) {
    GameObject* go = target.Get();
    if (!go) return;
    // The size is read again on each pass and the loop goes by index, because a listener that adds
    // a component may make the vector reallocate.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        if (!c->isActiveAndEnabled()) continue;
        if (auto* l = dynamic_cast<CollisionListener2D*>(c)) f(*l);
        // Looked up again after each component, so the loop does not go on with an object the
        // handle no longer finds.
        go = target.Get();
        if (!go) return;
    }
}

// Twice the signed area (counter-clockwise positive) of points [begin, end).
float SignedArea2(const Vec2* p, int n) {
    float a = 0;
    // j trails i and starts at the last point, which brings in the closing edge. The unit square
    // (0,0), (1,0), (1,1), (0,1) adds 0 + 0 + 1 + 1 = 2; the reverse order gives -2.
    for (int i = 0, j = n - 1; i < n; j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
    return a;
}

// Counts the edges crossed by a ray running right from q; an odd count means inside. For (0.5,
// 0.5) in the unit square only the edge at x = 1 lies to the right, so the result flips once.
// Comparing both ends with the same > skips horizontal edges, which would divide by zero, and
// counts a corner shared by two edges properly.
bool Inside(Vec2 q, const Vec2* p, int n) {
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((p[i].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

// Requires every real corner to turn the same way, in either winding.
bool Convex(const Vec2* p, int n) {
    if (n < 3) return false;
    float sign = 0;
    for (int i = 0; i < n; ++i) {
        Vec2 a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // A nearly straight corner tells nothing about the direction. If all corners are like
        // that, sign stays 0 and the path does not count as convex.
        if (std::fabs(cross) < 1e-9f) continue;
        if (sign == 0) sign = cross;
        else if ((cross > 0) != (sign > 0)) return false;
    }
    return sign != 0;
}

}  // namespace

// ---------------------------------------------------------------- contact gathering

class Physics2DWorld::Listener : public b2ContactListener {
public:
    explicit Listener(std::vector<Event>& events) : events_(events) {}

    // Box2D calls this in the middle of its step, when bodies and fixtures must not be created or
    // destroyed, so it only copies values into an Event for Deliver. Ids are stored instead of
    // pointers because a collider may be gone by then.
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        Event e;
        e.a = Unpack(fa->GetUserData().pointer);
        e.b = Unpack(fb->GetUserData().pointer);
        e.trigger = fa->IsSensor() || fb->IsSensor();
        b2Body* ba = fa->GetBody();
        b2Body* bb = fb->GetBody();
        // A sensor contact has no manifold, so a trigger event keeps body A's position as its
        // point and a zero normal.
        b2Vec2 point = ba->GetPosition();
        b2Vec2 normal(0, 0);
        if (!e.trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            if (contact->GetManifold()->pointCount > 0) point = wm.points[0];
            // Box2D's normal points from A to B; Deliver flips it for B's side.
            normal = wm.normal;
        }
        e.point = V(point);
        e.normal = V(normal);
        // Velocities at the contact point include the spin of the body. They are taken now because
        // the solver goes on to change them, and after the step they would show the bounce instead
        // of the impact.
        e.velocityA = V(ba->GetLinearVelocityFromWorldPoint(point));
        e.velocityB = V(bb->GetLinearVelocityFromWorldPoint(point));
        events_.push_back(e);
    }

private:
    std::vector<Event>& events_;
};

// ---------------------------------------------------------------- world

Physics2DWorld::Physics2DWorld()
    : world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))), listener_(std::make_unique<Listener>(events_)) {
    // Box2D keeps just the pointer, so listener_ has to live until the destructor unsets it. The
    // gravity given above is replaced by the gravity field at each step.
    world_->SetContactListener(listener_.get());
    events_.reserve(256);
    delivering_.reserve(256);
}

Physics2DWorld::~Physics2DWorld() {
    // Bodies still holding pointers into the world (only at engine shutdown) drop them.
    for (auto& h : bodies_)
        if (Rigidbody2D* rb = h.Get()) rb->body_ = nullptr;
    // Colliders forget their body and fixtures without destroying them, since the b2World frees
    // them itself.
    for (auto& h : colliders_)
        if (Collider2D* c = h.Get()) c->Detach();
    world_->SetContactListener(nullptr);
}

// Null when there is no world. Teardown code uses this instead of Get, which would create a new
// world just to remove something from it.
Physics2DWorld* Physics2DWorld::Find() { return instance_.Get(); }

// Creates the world on first use, which needs a current engine.
Physics2DWorld& Physics2DWorld::Get() {
    if (Physics2DWorld* w = instance_.Get()) return *w;
    Engine* engine = Engine::Current();
    // Adding a component may wake others that are waiting (and they ask for
    // the world): register it before anything else wakes.
    Engine::DeferScope defer(*engine);
    GameObject* go = engine->CreateObject("Physics2D");
    auto* world = go->AddComponent<Physics2DWorld>();
    instance_ = Handle<Physics2DWorld>(world);
    engine->KeepAcrossLoads(go);
    Handle<Physics2DWorld> h(world);
    // The callback stays in the engine's list after the world is destroyed, so it holds a handle
    // and then does nothing. A world created later adds a callback of its own.
    engine->fixedStepSystems.push_back([h](float dt) {
        if (Physics2DWorld* w = h.Get()) w->Step(dt);
    });
    return *world;
}

void Physics2DWorld::OnDestroy() {
    // Only the registered world clears the entry, so destroying another one leaves it in place.
    if (instance_.id() == id()) instance_.Reset();
}

int Physics2DWorld::bodyCount() const { return world_->GetBodyCount(); }

// The slot is kept in the component so that RemoveBody needs no search.
void Physics2DWorld::AddBody(Rigidbody2D& rb) {
    rb.listIndex_ = static_cast<int>(bodies_.size());
    bodies_.push_back(Handle<Rigidbody2D>(&rb));
}

// Fills the gap with the last entry: removing A from A, B, C leaves C, B and C's index becomes 0.
// List order is therefore not stable. An index of -1 makes a second removal do nothing.
void Physics2DWorld::RemoveBody(Rigidbody2D& rb) {
    int i = rb.listIndex_;
    if (i < 0 || i >= static_cast<int>(bodies_.size())) return;
    bodies_[i] = bodies_.back();
    if (Rigidbody2D* moved = bodies_[i].Get()) moved->listIndex_ = i;
    bodies_.pop_back();
    // Has to come last: if rb was the final entry, it is also the moved one and has just been
    // given i again.
    rb.listIndex_ = -1;
}

void Physics2DWorld::AddCollider(Collider2D& c) {
    // An already listed collider keeps its slot, so enabling it twice does not enter it twice.
    if (c.listIndex_ >= 0) return;
    c.listIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(Handle<Collider2D>(&c));
}

void Physics2DWorld::RemoveCollider(Collider2D& c) {
    int i = c.listIndex_;
    if (i < 0 || i >= static_cast<int>(colliders_.size())) return;
    colliders_[i] = colliders_.back();
    if (Collider2D* moved = colliders_[i].Get()) moved->listIndex_ = i;
    colliders_.pop_back();
    c.listIndex_ = -1;
}

// Must run before the body is destroyed, because Box2D frees the fixtures along with it and the
// colliders would keep dangling pointers. Detach leaves them dirty, so the next sync finds them a
// new body.
void Physics2DWorld::DetachCollidersOf(b2Body* body) {
    for (auto& h : colliders_)
        if (Collider2D* c = h.Get())
            if (c->body_ == body && !c->ownsBody_) c->Detach();
}

void Physics2DWorld::SyncTransforms() {
    // Entries of destroyed components are dropped here (their hooks already ran).
    for (size_t i = 0; i < colliders_.size();) {
        Collider2D* c = colliders_[i].Get();
        if (!c) {
            // The last entry moves into this slot and i stays put, so that entry is looked at
            // next.
            colliders_[i] = colliders_.back();
            if (Collider2D* moved = colliders_[i].Get()) moved->listIndex_ = static_cast<int>(i);
            colliders_.pop_back();
            continue;
        }
        ++i;
        const Transform& t = c->transform();
        if (!c->dirty_) {
            // Scale and parentage can change without anyone calling MarkDirty, so they are
            // compared here on each sync.
            Vec3 s = t.lossyScale();
            if (!(s == c->syncedScale_)) c->dirty_ = true;
            // A collider that is not on a body of its own must be on the right one.
            Rigidbody2D* rb = c->attachedRigidbody();
            b2Body* want = rb ? rb->body() : nullptr;
            // With a rigidbody the collider has to sit on that body; without one it has to own its
            // body. A collider moved out from under its rigidbody has no wanted body and does not
            // own one, so it is rebuilt.
            if (want ? c->body_ != want : !c->ownsBody_) c->dirty_ = true;
        }
        if (c->dirty_) {
            c->Rebuild();
        } else if (c->ownsBody_ && c->body_) {
            Vec3 p = t.position();
            float a = AngleZ(t);
            if (!(p == c->syncedPosition_) || a != c->syncedAngle_) {
                // No rigidbody drives this static body, so it follows the transform; its fixtures
                // are kept.
                c->body_->SetTransform(b2Vec2(p.x, p.y), a * kDegToRad);
                c->syncedPosition_ = p;
                c->syncedAngle_ = a;
            }
        }
    }
    for (size_t i = 0; i < bodies_.size();) {
        Rigidbody2D* rb = bodies_[i].Get();
        if (!rb) {
            bodies_[i] = bodies_.back();
            if (Rigidbody2D* moved = bodies_[i].Get()) moved->listIndex_ = static_cast<int>(i);
            bodies_.pop_back();
            continue;
        }
        ++i;
        if (!rb->body_) continue;
        const Transform& t = rb->transform();
        Vec3 p = t.position();
        float a = AngleZ(t);
        // The synced pose is what the last step or sync left in the transform, so any difference
        // comes from outside the simulation.
        if (!(p == rb->syncedPosition_) || a != rb->syncedAngle_) {
            // Game code moved the object: the body jumps there.
            rb->body_->SetTransform(b2Vec2(p.x, p.y), a * kDegToRad);
            // SetTransform does not wake a sleeping body, which would otherwise hang where it was
            // put.
            rb->body_->SetAwake(true);
            rb->syncedPosition_ = p;
            rb->syncedAngle_ = a;
        }
    }
}

void Physics2DWorld::Step(float dt) {
    // The moves below divide by dt, so zero is refused, and stepping_ turns away a nested call.
    if (dt <= 0 || stepping_) return;
    stepping_ = true;
    SyncTransforms();
    world_->SetGravity(B(gravity));

    for (auto& h : bodies_) {
        Rigidbody2D* rb = h.Get();
        if (!rb || !rb->body_) continue;
        b2Body* b = rb->body_;
        // These public fields are copied at each step, so game code can set them at any time and
        // they count from the next step on.
        b->SetGravityScale(rb->gravityScale);
        b->SetLinearDamping(rb->linearDrag);
        b->SetAngularDamping(rb->angularDrag);
        // A change here also stops the spin and recomputes the mass in Box2D, so it is made only
        // when the value differs.
        if (b->IsFixedRotation() != rb->freezeRotation) b->SetFixedRotation(rb->freezeRotation);
        b->SetBullet(rb->isBullet);
        rb->moved_ = rb->hasMovePosition_ || rb->hasMoveRotation_;
        if (rb->hasMovePosition_) {
            // The speed that covers the whole distance in this step: from x = 1 to x = 1.5 with dt
            // 0.02 is 25 units a second. Moving by velocity lets the body meet others on its way,
            // which a plain SetTransform would not.
            b->SetLinearVelocity(B((rb->movePosition_ - V(b->GetPosition())) * (1.0f / dt)));
        }
        if (rb->hasMoveRotation_) {
            float delta = rb->moveRotation_ * kDegToRad - b->GetAngle();
            b->SetAngularVelocity(delta / dt);
        }
        if (rb->moved_) b->SetAwake(true);
    }

    events_.clear();
    world_->Step(dt, velocityIterations, positionIterations);

    for (auto& h : bodies_) {
        Rigidbody2D* rb = h.Get();
        if (!rb || !rb->body_) continue;
        b2Body* b = rb->body_;
        if (rb->moved_) {
            // A move lasts one step: land exactly where asked and stop there.
            if (rb->hasMovePosition_) {
                b->SetTransform(B(rb->movePosition_), b->GetAngle());
                b->SetLinearVelocity(b2Vec2(0, 0));
            }
            if (rb->hasMoveRotation_) {
                b->SetTransform(b->GetPosition(), rb->moveRotation_ * kDegToRad);
                b->SetAngularVelocity(0);
            }
            // Cleared before Deliver runs, so a move requested by a listener is kept for the next
            // step.
            rb->hasMovePosition_ = rb->hasMoveRotation_ = rb->moved_ = false;
        }
        if (b->GetType() == b2_staticBody) continue;
        Transform& t = rb->transform();
        Vec3 old = t.position();
        Vec2 p = V(b->GetPosition());
        // Box2D knows no depth, so the object keeps its own z.
        Vec3 np{p.x, p.y, old.z};
        float deg = b->GetAngle() * kRadToDeg;
        if (!(np == old)) t.SetPosition(np);
        if (deg != rb->syncedAngle_) t.SetRotation(Quat::Euler(0, 0, deg));
        // Read back from the transform, not taken from the body: going through parents and a
        // quaternion can round the values. The next sync compares exactly and would take that
        // rounding for a move by game code.
        rb->syncedPosition_ = t.position();
        rb->syncedAngle_ = AngleZ(t);
    }
    stepping_ = false;
    // Runs after all poses are written, so listeners see every object where the step left it.
    Deliver();
}

void Physics2DWorld::Deliver() {
    // Listeners run while the loop reads delivering_, so events_ is left empty for new entries.
    // Swapping also keeps the memory of both buffers.
    delivering_.swap(events_);
    events_.clear();
    lastEvents_ = static_cast<int>(delivering_.size());
    for (const Event& e : delivering_) {
        Handle<Collider2D> ha(e.a), hb(e.b);
        Collider2D* ca = ha.Get();
        Collider2D* cb = hb.Get();
        // A listener of an earlier event may have removed one of the two; the event is then
        // dropped for both sides.
        if (!ca || !cb) continue;
        // The receivers are settled before any listener runs, so a listener that changes the
        // hierarchy does not change who is told about this contact.
        Handle<GameObject> ga(ca->gameObject()), gb(cb->gameObject());
        Rigidbody2D* ra = ca->attachedRigidbody();
        Rigidbody2D* rbB = cb->attachedRigidbody();
        // The rigidbody's object hears of contacts on colliders below it too. The handle stays
        // empty when collider and rigidbody share an object, which would otherwise be notified
        // twice.
        Handle<GameObject> gra = ra && ra->gameObject() != ca->gameObject() ? Handle<GameObject>(ra->gameObject())
                                                                             : Handle<GameObject>();
        Handle<GameObject> grb = rbB && rbB->gameObject() != cb->gameObject() ? Handle<GameObject>(rbB->gameObject())
                                                                              : Handle<GameObject>();
        if (e.trigger) {
            auto toA = [&](CollisionListener2D& l) {
                // The other collider is looked up for each listener, as the one before may have
                // removed it.
                if (Collider2D* other = hb.Get()) l.OnTriggerEnter2D(*other);
            };
            auto toB = [&](CollisionListener2D& l) {
                if (Collider2D* other = ha.Get()) l.OnTriggerEnter2D(*other);
            };
            Notify(ga, toA);
            if (gra.id() != ObjectId{}) Notify(gra, toA);
            Notify(gb, toB);
            if (grb.id() != ObjectId{}) Notify(grb, toB);
            continue;
        }
        // Each side gets the other's velocity minus its own and a normal pointing towards the
        // other. If A moves right at 5 into a resting B, A is given -5 and B is given +5.
        Collision2D forA{gb, hb, ha, e.velocityB - e.velocityA, e.point, e.normal};
        Collision2D forB{ga, ha, hb, e.velocityA - e.velocityB, e.point, -e.normal};
        auto toA = [&](CollisionListener2D& l) { l.OnCollisionEnter2D(forA); };
        auto toB = [&](CollisionListener2D& l) { l.OnCollisionEnter2D(forB); };
        Notify(ga, toA);
        if (gra.id() != ObjectId{}) Notify(gra, toA);
        Notify(gb, toB);
        if (grb.id() != ObjectId{}) Notify(grb, toB);
    }
    delivering_.clear();
}

// Shape points are stored in the body's frame, so each line goes through the body's transform to
// reach world space.
void Physics2DWorld::CollectDebugLines(std::vector<DebugLine>& out) const {
    for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        const b2Transform& xf = b->GetTransform();
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            bool sensor = f->IsSensor(), awake = b->IsAwake();
            auto line = [&](b2Vec2 p, b2Vec2 q) {
                out.push_back({V(b2Mul(xf, p)), V(b2Mul(xf, q)), sensor, awake});
            };
            const b2Shape* s = f->GetShape();
            switch (s->GetType()) {
                case b2Shape::e_circle: {
                    auto* c = static_cast<const b2CircleShape*>(s);
                    constexpr int kSegments = 16;
                    for (int i = 0; i < kSegments; ++i) {
                        float a0 = 6.2831853f * i / kSegments, a1 = 6.2831853f * (i + 1) / kSegments;
                        line(c->m_p + c->m_radius * b2Vec2(std::cos(a0), std::sin(a0)),
                             c->m_p + c->m_radius * b2Vec2(std::cos(a1), std::sin(a1)));
                    }
                    line(c->m_p, c->m_p + c->m_radius * b2Vec2(1, 0));  // shows the spin
                    break;
                }
                case b2Shape::e_polygon: {
                    auto* p = static_cast<const b2PolygonShape*>(s);
                    for (int i = 0; i < p->m_count; ++i) line(p->m_vertices[i], p->m_vertices[(i + 1) % p->m_count]);
                    break;
                }
                case b2Shape::e_edge: {
                    auto* e = static_cast<const b2EdgeShape*>(s);
                    line(e->m_vertex1, e->m_vertex2);
                    break;
                }
                case b2Shape::e_chain: {
                    auto* c = static_cast<const b2ChainShape*>(s);
                    // CreateLoop stores the first point again at the end, so joining neighbours
                    // closes the outline without the wrap-around that polygons need.
                    for (int i = 0; i + 1 < c->m_count; ++i) line(c->m_vertices[i], c->m_vertices[i + 1]);
                    break;
                }
                default: break;
            }
        }
    }
}

void Physics2DWorld::DumpFields(nlohmann::json& out) const {
    out["bodies"] = world_->GetBodyCount();
    out["contacts"] = world_->GetContactCount();
    out["gravity"] = {gravity.x, gravity.y};
}

// ---------------------------------------------------------------- rigid body

void Rigidbody2D::Awake() {}

void Rigidbody2D::OnEnable() { Create(); }

void Rigidbody2D::OnDisable() { Release(); }

// After OnDisable this finds no body and does nothing.
void Rigidbody2D::OnDestroy() { Release(); }

void Rigidbody2D::Create() {
    if (body_) return;
    Physics2DWorld& w = Physics2DWorld::Get();
    const Transform& t = transform();
    b2BodyDef def;
    def.type = ToB2(type_);
    Vec3 p = t.position();
    def.position.Set(p.x, p.y);
    def.angle = AngleZ(t) * kDegToRad;
    def.gravityScale = gravityScale;
    def.linearDamping = linearDrag;
    def.angularDamping = angularDrag;
    def.fixedRotation = freezeRotation;
    def.bullet = isBullet;
    body_ = w.world_->CreateBody(&def);
    // Remembering the starting pose keeps the next sync from taking it for a move by game code.
    syncedPosition_ = p;
    syncedAngle_ = AngleZ(t);
    w.AddBody(*this);
    // Colliders below us move onto this body at the next sync.
    for (Collider2D* c : gameObject()->GetComponentsInChildren<Collider2D>(true)) c->MarkDirty();
}

// Gives the body back to the world. Without a world there is nothing to give it back to, and only
// the pointer is dropped.
void Rigidbody2D::Release() {
    Physics2DWorld* w = Physics2DWorld::Find();
    if (!body_ || !w) {
        body_ = nullptr;
        return;
    }
    // The order matters: colliders let go of their fixtures first, then the body and its fixtures
    // are destroyed.
    w->DetachCollidersOf(body_);
    w->world_->DestroyBody(body_);
    body_ = nullptr;
    w->RemoveBody(*this);
    // At the next sync these colliders go to a rigidbody further up or get static bodies of their
    // own.
    for (Collider2D* c : gameObject()->GetComponentsInChildren<Collider2D>(true)) c->MarkDirty();
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    // Stored even without a body, so that Create uses it later.
    type_ = type;
    if (body_ && body_->GetType() != ToB2(type)) {
        body_->SetType(ToB2(type));
        // A kinematic body is not slowed by forces or contacts, so the speed it had while dynamic
        // would carry it on.
        if (type == RigidbodyType2D::Kinematic || type == RigidbodyType2D::Static) {
            body_->SetLinearVelocity(b2Vec2(0, 0));
            body_->SetAngularVelocity(0);
        }
        body_->SetAwake(true);
    }
}

// With a body this is the simulated place, so a transform changed by game code shows up here only
// after the next sync. Without one the transform answers.
Vec2 Rigidbody2D::position() const { return body_ ? V(body_->GetPosition()) : transform().position().XY(); }
float Rigidbody2D::rotation() const { return body_ ? body_->GetAngle() * kRadToDeg : AngleZ(transform()); }
Vec2 Rigidbody2D::velocity() const { return body_ ? V(body_->GetLinearVelocity()) : Vec2{}; }
// Without a body, for example while disabled, the call is lost; velocity is not stored in the
// component.
void Rigidbody2D::SetVelocity(Vec2 v) {
    if (body_) body_->SetLinearVelocity(B(v));
}
float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRadToDeg : 0; }
void Rigidbody2D::SetAngularVelocity(float d) {
    if (body_) body_->SetAngularVelocity(d * kDegToRad);
}
float Rigidbody2D::mass() const { return body_ ? body_->GetMass() : 0; }
bool Rigidbody2D::IsAwake() const { return body_ && body_->IsAwake(); }
void Rigidbody2D::WakeUp() {
    if (body_) body_->SetAwake(true);
}
// Only notes the target; the next Step carries it out. A later call before that step replaces it,
// and a request made without a body waits until there is one.
void Rigidbody2D::MovePosition(Vec2 p) {
    movePosition_ = p;
    hasMovePosition_ = true;
}
void Rigidbody2D::MoveRotation(float degrees) {
    moveRotation_ = degrees;
    hasMoveRotation_ = true;
}
// Box2D clears forces after each step, so a lasting push has to be added again every step.
// AddImpulse changes the velocity at once. Both wake the body.
void Rigidbody2D::AddForce(Vec2 f) {
    if (body_) body_->ApplyForceToCenter(B(f), true);
}
void Rigidbody2D::AddImpulse(Vec2 i) {
    if (body_) body_->ApplyLinearImpulseToCenter(B(i), true);
}

void Rigidbody2D::DumpFields(nlohmann::json& out) const {
    out["bodyType"] = Name(type_);
    Vec2 v = velocity();
    out["velocity"] = {v.x, v.y};
    out["awake"] = IsAwake();
}

// ---------------------------------------------------------------- colliders

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // Starts at the collider's own object and goes up, so the nearest one wins. A rigidbody that
    // is disabled or has no body yet is passed over and the search continues above it.
    for (GameObject* go = gameObject(); go; go = go->parent())
        for (auto& c : go->components())
            if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()))
                if (rb->body() && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// Only lists the collider; the fixtures are built at the next sync, when the transform and the
// rigidbody above are settled.
void Collider2D::OnEnable() {
    dirty_ = true;
    Physics2DWorld::Get().AddCollider(*this);
}

void Collider2D::OnDisable() {
    DestroyFixtures();
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->RemoveCollider(*this);
}

// Harmless after an earlier OnDisable: the fixtures are already gone and the list index is -1.
void Collider2D::OnDestroy() { OnDisable(); }

// Forgets the Box2D objects without freeing them, for bodies that are being destroyed anyway.
// DestroyFixtures is the one that frees.
void Collider2D::Detach() {
    fixtures_.clear();
    body_ = nullptr;
    ownsBody_ = false;
    dirty_ = true;
}

void Collider2D::DestroyFixtures() {
    Physics2DWorld* w = Physics2DWorld::Find();
    if (!w) {
        Detach();
        return;
    }
    if (ownsBody_ && body_) {
        w->world_->DestroyBody(body_);  // takes its fixtures along
    } else if (body_) {
        for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
    }
    fixtures_.clear();
    body_ = nullptr;
    ownsBody_ = false;
    dirty_ = true;
}

// shape must point to a b2Shape. Box2D clones it, so callers pass one from their stack. Density,
// friction, bounciness and isTrigger are read here, so a later change reaches Box2D only through a
// rebuild.
b2Fixture* Collider2D::AddFixture(b2Body& body, const void* shape) {
    b2FixtureDef def;
    def.shape = static_cast<const b2Shape*>(shape);
    def.density = density;
    def.friction = friction;
    def.restitution = bounciness;
    def.isSensor = isTrigger;
    def.userData.pointer = Pack(*this);
    b2Fixture* f = body.CreateFixture(&def);
    fixtures_.push_back(f);
    return f;
}

void Collider2D::Rebuild() {
    Physics2DWorld* w = Physics2DWorld::Find();
    // Leaves dirty_ set, so the rebuild is tried again at a later sync.
    if (!w || !isActiveAndEnabled()) return;
    Rigidbody2D* rb = attachedRigidbody();
    const Transform& t = transform();
    b2Body* target = nullptr;
    if (rb) {
        // Coming from another body, or from a static one of its own, the collider leaves it
        // altogether; already on the right body, it only swaps its fixtures.
        if (ownsBody_ || body_ != rb->body()) DestroyFixtures();
        else {
            for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
            fixtures_.clear();
        }
        target = rb->body();
        rigidbody_ = Handle<Rigidbody2D>(rb);
    } else {
        // Leaves a rigidbody's body before getting a static one. A static body already owned is
        // kept and only its fixtures are replaced.
        if (!ownsBody_) DestroyFixtures();
        if (!body_) {
            b2BodyDef def;
            def.type = b2_staticBody;
            Vec3 p = t.position();
            def.position.Set(p.x, p.y);
            def.angle = AngleZ(t) * kDegToRad;
            body_ = w->world_->CreateBody(&def);
            ownsBody_ = true;
        } else {
            for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
            fixtures_.clear();
        }
        target = body_;
        rigidbody_.Reset();
    }
    body_ = target;

    // The collider's local frame as seen from the body (which has no scale).
    Placement place;
    Vec3 s = t.lossyScale();
    place.scale = {s.x, s.y};
    b2Transform bodyXf = target->GetTransform();
    Vec3 origin = t.position();
    // Transforming unit points and taking off the origin gives the collider's axes in world space,
    // with the scale and rotation of all parents in them.
    Vec3 ex = t.TransformPoint({1, 0, 0}) - origin;
    Vec3 ey = t.TransformPoint({0, 1, 0}) - origin;
    // world -> body: rotate by -angle around the body's origin.
    b2Vec2 o = b2MulT(bodyXf, b2Vec2(origin.x, origin.y));
    // Axes are directions, so they are only rotated; the origin above is shifted as well.
    b2Vec2 bx = b2MulT(bodyXf.q, b2Vec2(ex.x, ex.y));
    b2Vec2 by = b2MulT(bodyXf.q, b2Vec2(ey.x, ey.y));
    // Two rows of three: the x axis, the y axis and the origin as columns. An unrotated collider 2
    // to the right of its body with scale 3 gives 3, 0, 2 and 0, 3, 0.
    place.m[0] = bx.x;
    place.m[1] = by.x;
    place.m[2] = o.x;
    place.m[3] = bx.y;
    place.m[4] = by.y;
    place.m[5] = o.y;
    BuildShapes(*target, place);
    if (target->GetType() == b2_dynamicBody) target->ResetMassData();
    target->SetAwake(true);

    syncedPosition_ = origin;
    syncedAngle_ = AngleZ(t);
    syncedScale_ = s;
    // Comes last because DestroyFixtures sets the flag again on the way here.
    dirty_ = false;
}

void Collider2D::DumpFields(nlohmann::json& out) const {
    out["isTrigger"] = isTrigger;
    out["offset"] = {offset.x, offset.y};
}

void CircleCollider2D::BuildShapes(b2Body& body, const Placement& place) {
    b2CircleShape shape;
    shape.m_p = B(place.Map(offset));
    // A circle stays round under uneven scale and takes the larger axis: radius 0.5 at scale (2,
    // -3) becomes 1.5. The absolute values let mirrored objects work, and the lower bound below
    // keeps the radius above zero.
    float k = std::max(std::fabs(place.scale.x), std::fabs(place.scale.y));
    shape.m_radius = std::max(radius * k, 0.5f * b2_linearSlop);
    AddFixture(body, &shape);
}

void CircleCollider2D::DumpFields(nlohmann::json& out) const {
    Collider2D::DumpFields(out);
    out["radius"] = radius;
}

void BoxCollider2D::BuildShapes(b2Body& body, const Placement& place) {
    Vec2 h{size.x * 0.5f, size.y * 0.5f};
    // Each corner is mapped on its own, so rotation and shear from parents are kept. A mirrored
    // scale reverses the corner order, which does no harm because Set builds the hull itself.
    b2Vec2 pts[4] = {B(place.Map(offset + Vec2{-h.x, -h.y})), B(place.Map(offset + Vec2{h.x, -h.y})),
                     B(place.Map(offset + Vec2{h.x, h.y})), B(place.Map(offset + Vec2{-h.x, h.y}))};
    b2PolygonShape shape;
    // Box2D needs some area; a flat box becomes a thin one.
    if (std::fabs(size.x * place.scale.x) < kWeld || std::fabs(size.y * place.scale.y) < kWeld) {
        // The collider still counts as rebuilt, so the warning comes once per rebuild and not at
        // each step.
        Log::Warning("BoxCollider2D on %s is too small to collide; it was skipped", gameObject()->name.c_str());
        return;
    }
    shape.Set(pts, 4);
    AddFixture(body, &shape);
}

void BoxCollider2D::DumpFields(nlohmann::json& out) const {
    Collider2D::DumpFields(out);
    out["size"] = {size.x, size.y};
}

void PolygonCollider2D::SetPathCount(int count) {
    count = std::max(0, count);
    // An unchanged count does not mark the collider dirty. Added paths start empty and produce no
    // fixture until they are filled.
    if (count == pathCount()) return;
    paths_.resize(count);
    dirty_ = true;
}

void PolygonCollider2D::SetPath(int index, const Vec2* points, int count) {
    if (index < 0) return;
    if (index >= pathCount()) SetPathCount(index + 1);
    std::vector<Vec2>& path = paths_[index];
    // Setting the same points again costs a comparison and no rebuild. The sizes are compared
    // first so that std::equal does not read past the end of points.
    if (static_cast<int>(path.size()) == count && std::equal(path.begin(), path.end(), points)) return;
    path.assign(points, points + std::max(0, count));
    dirty_ = true;
}

// A bad index gives a shared empty path. The reference to a real one holds until the paths are
// changed.
const std::vector<Vec2>& PolygonCollider2D::GetPath(int index) const {
    static const std::vector<Vec2> kEmpty;
    return index >= 0 && index < pathCount() ? paths_[index] : kEmpty;
}

int PolygonCollider2D::totalPointCount() const {
    int n = 0;
    for (auto& p : paths_) n += static_cast<int>(p.size());
    return n;
}

void PolygonCollider2D::BuildShapes(b2Body& body, const Placement& place) {
    // Map every path into the body's frame, dropping points that would make a
    // near-zero edge (including a last point repeating the first).
    mapped_.clear();
    // All paths lie one after another in mapped_, and path i covers starts_[i] up to starts_[i +
    // 1]. Paths of 4 and 3 points give 0, 4, 7, where the last entry closes the final range.
    starts_.clear();
    for (const auto& path : paths_) {
        const int begin = static_cast<int>(mapped_.size());
        starts_.push_back(begin);
        for (Vec2 p : path) {
            Vec2 q = place.Map(p + offset);
            // The check against begin keeps a path's first point from being compared with the last
            // point of the path before it.
            if (static_cast<int>(mapped_.size()) > begin && (q - mapped_.back()).SqrLength() < kWeld * kWeld) continue;
            mapped_.push_back(q);
        }
        while (static_cast<int>(mapped_.size()) - begin > 1 && (mapped_.back() - mapped_[begin]).SqrLength() < kWeld * kWeld)
            mapped_.pop_back();
    }
    starts_.push_back(static_cast<int>(mapped_.size()));
    const int n = pathCount();
    const bool moving = body.GetType() != b2_staticBody;

    // Nesting depth of each path: how many other paths hold its first point.
    depth_.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        int ci = starts_[i + 1] - starts_[i];
        // A path with fewer than three points left after merging encloses nothing; it neither gets
        // a depth nor adds to one.
        if (ci < 3) continue;
        // One point stands for the whole path, which holds as long as paths do not cross each
        // other. An outline has depth 0, a hole in it 1 and an island in that hole 2, which is
        // solid again.
        Vec2 q = mapped_[starts_[i]];
        for (int j = 0; j < n; ++j) {
            int cj = starts_[j + 1] - starts_[j];
            if (j != i && cj >= 3 && Inside(q, &mapped_[starts_[j]], cj)) ++depth_[i];
        }
    }

    for (int i = 0; i < n; ++i) {
        Vec2* p = mapped_.data() + starts_[i];
        const int count = starts_[i + 1] - starts_[i];
        if (count < 3) continue;
        // A convex path on a moving body becomes a filled polygon, which has mass; a chain is only
        // a line and has none.
        if (moving && count <= b2_maxPolygonVertices && Convex(p, count)) {
            b2PolygonShape shape;
            shape.Set(reinterpret_cast<const b2Vec2*>(p), count);
            AddFixture(body, &shape);
            continue;
        }
        // Chains collide on their right side: solid on the left means an outer
        // path runs counter-clockwise and a hole clockwise.
        const bool hole = depth_[i] % 2 == 1;
        const bool ccw = SignedArea2(p, count) > 0;
        // Reverses a clockwise outline and a counter-clockwise hole. This changes the mapped copy,
        // not the path that GetPath returns.
        if (ccw == hole) std::reverse(p, p + count);
        b2ChainShape chain;
        // CreateLoop adds the closing edge itself, which is why a last point repeating the first
        // was removed above.
        chain.CreateLoop(reinterpret_cast<const b2Vec2*>(p), count);
        AddFixture(body, &chain);
    }
}

void PolygonCollider2D::DumpFields(nlohmann::json& out) const {
    Collider2D::DumpFields(out);
    // Counts the paths and points as they were set, before BuildShapes merges close points or
    // skips short paths.
    out["pathCount"] = pathCount();
    out["points"] = totalPointCount();
}

}  // namespace sandsmash
