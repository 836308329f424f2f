/*
 * Turns a hard collision into separate rigid fragments and later clears them away.
 * OnCollisionEnter filters contacts and settles on a strength, then Break has Fracture cut the
 * parts in object space, builds one object per piece and destroys the original. The broken_ flag
 * goes up early in Break and is not lowered, so an object shatters at most once. Fragments that
 * are big enough get a Breakable of their own, one generation higher, and follow the same path.
 * FracturePiece::Update times each fragment from rest or old age to its shrink and removal.
 */
#include "engine/fracture/Breakable.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace sandsmash::fracture {

namespace {

// Each part is rebuilt as one undivided cell, so its slanted cuts count and not just its box. The
// sum ignores the transform's scale; an invalid box adds nothing and overlapping parts are counted
// twice.
float PartsVolume(const std::vector<ConvexPart>& parts) {
    float v = 0;
    for (const ConvexPart& p : parts) {
        ConvexPiece whole;
        if (PartPolytope(p, whole)) v += whole.volume;
    }
    return v;
}

}  // namespace

std::shared_ptr<Mesh> HullMesh(const ConvexPiece& piece, Vec3 origin, float inset, int maxPoints) {
    // Keep the points that span the piece best (each next one the farthest from
    // those kept): contact tests cost per hull point, and Voronoi cells have many.
    std::vector<Vec3> points = piece.vertices;
    if (maxPoints >= 4 && static_cast<int>(points.size()) > maxPoints) {
        std::vector<Vec3> kept;
        kept.reserve(maxPoints);
        // Squared distance from each corner to the closest kept one. A kept corner drops to 0, so
        // it is not picked again while a distinct corner remains.
        std::vector<float> nearest(points.size(), 1e30f);
        size_t next = 0;
        for (size_t i = 1; i < points.size(); ++i)
            if ((points[i] - piece.centroid).SqrLength() > (points[next] - piece.centroid).SqrLength()) next = i;
        while (static_cast<int>(kept.size()) < maxPoints) {
            kept.push_back(points[next]);
            size_t far = 0;
            for (size_t i = 0; i < points.size(); ++i) {
                nearest[i] = std::min(nearest[i], (points[i] - points[next]).SqrLength());
                if (nearest[i] > nearest[far]) far = i;
            }
            next = far;
        }
        points = std::move(kept);
    }
    std::vector<Vec3> v;
    v.reserve(points.size());
    const Vec3 c = piece.centroid;
    for (const Vec3& p : points) {
        const Vec3 d = p - c;
        const float len = d.Length();
        // Corners move towards the centroid by inset: at distance 2 with inset 0.05 the factor is
        // 0.975. The 0.2 floor stops a corner closer than inset from crossing the centroid.
        const float keep = len > 1e-5f ? std::max(0.2f, (len - inset) / len) : 1.0f;
        v.push_back(c + d * keep - origin);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "PieceHull";
    mesh->SetVertices(std::move(v));
    return mesh;
}

void Breakable::Awake() { created_ = Engine::Current() ? Engine::Current()->time() : 0; }

float Breakable::age() const {
    const Engine* e = Engine::Current();
    return e ? static_cast<float>(e->time() - created_) : 0;
}

bool Breakable::WouldBreak(float strength) const {
    return !broken_ && age() >= coolDown && strength >= breakForce;
}

void Breakable::OnCollisionEnter(const Collision& c) {
    if (broken_ || !enabled()) return;
    // Only hits by moving bodies count, and not by other pieces: resting on the
    // ground or tumbling in a pile is no hit, so piles stay as they fell.
    if (!c.rigidbody || c.gameObject->GetComponent<FracturePiece>()) return;
    // The solver's impulse, or the hitter's momentum into the surface when the
    // contact was found only as the bodies already overlapped.
    const float byMomentum = std::abs(Vec3::Dot(c.relativeVelocity, c.normal)) * c.rigidbody->mass();
    const float strength = std::max(c.impulse, byMomentum);
    if (!WouldBreak(strength)) return;
    // The cap holds back fragments alone; a whole object still breaks when the count is full.
    // PieceCount searches the scene, so the cheaper tests come first.
    if (generation > 0 && PieceCount() >= settings.maxLivePieces) return;
    // The hitter ploughs on: give back most of what the contact took from it.
    if (Rigidbody* hitter = c.rigidbody; hitter && !hitter->isKinematic()) {
        const Vec3 mine = gameObject()->GetComponent<Rigidbody>() ? gameObject()->GetComponent<Rigidbody>()->velocity()
                                                                   : Vec3{};
        // relativeVelocity is the hitter's motion as seen from this object, so this object's own
        // velocity is added back. If this object is at rest, a hitter arriving at 10 leaves at 7.
        hitter->SetVelocity(mine + c.relativeVelocity * 0.7f);
    }
    Break(c.point, c.relativeVelocity, strength);
}

std::vector<GameObject*> Breakable::Break(Vec3 worldPoint, Vec3 hitVelocity, float strength) {
    std::vector<GameObject*> made;
    if (broken_) return made;
    Engine* engine = Engine::Current();
    if (!engine) return made;
    // Set before the cutting starts, so a second call returns an empty list and IntactCount stops
    // counting this object at once.
    broken_ = true;
    GameObject* self = gameObject();
    Transform& t = self->transform;
    const Vec3 local = t.InverseTransformPoint(worldPoint);
    const float volume = PartsVolume(parts);

    FractureSettings fs;
    const bool asPiece = generation > 0;
    // With the defaults a volume of 120 gives 20 pieces, 30 is raised from 5 to 10, and 600 is
    // lowered from 100 to 44. A fragment gets rebreakPieces whatever its size.
    fs.pieceCount = asPiece ? settings.rebreakPieces
                            : std::clamp(static_cast<int>(volume / std::max(0.01f, settings.volumePerPiece)),
                                         settings.minPieces, settings.maxPieces);
    fs.hasImpact = true;
    fs.impactPoint = local;
    fs.impactRadius = settings.impactRadius;
    fs.impactShare = settings.impactShare;
    const std::vector<ConvexPiece> pieces = Fracture(parts, fs, Random::Source());

    Rigidbody* ownBody = self->GetComponent<Rigidbody>();
    const Vec3 ownVelocity = ownBody ? ownBody->velocity() : Vec3{};
    const Vec3 ownSpin = ownBody ? ownBody->angularVelocity() : Vec3{};
    const Vec3 ownCenter = ownBody ? ownBody->worldCenterOfMass() : t.position();
    const float hitSpeed = hitVelocity.Length();
    const Vec3 hitDir = hitSpeed > 1e-4f ? hitVelocity / hitSpeed : Vec3{};
    const Quat rotation = t.rotation();
    const Vec3 scale = t.lossyScale();
    const float reach = settings.impactRadius * 2.0f;

    made.reserve(pieces.size());
    {
        Engine::DeferScope defer(*engine);
        for (const ConvexPiece& piece : pieces) {
            const ConvexPart& frame = parts[std::clamp(piece.part, 0, int(parts.size()) - 1)];
            GameObject* go = GameObject::Create(self->name + "Piece");
            go->layer = self->layer;
            go->transform.localPosition = t.TransformPoint(piece.centroid);
            go->transform.localRotation = rotation;
            go->transform.localScale = scale;
            go->AddComponent<MeshFilter>()->mesh = BuildPieceMesh(piece, frame, look, piece.centroid);
            go->AddComponent<MeshRenderer>()->material = material;

            // Piece volumes are in object space, hence the scale product: volume 6 at density 0.4
            // and scale 2 on each axis gives 19.2. The floor keeps slivers from being nearly
            // massless.
            const float mass = std::max(0.05f, piece.volume * settings.density * scale.x * scale.y * scale.z);
            auto* body = go->AddComponent<Rigidbody>();
            body->SetMass(mass);
            body->SetDamping(0.05f, 0.2f);
            body->SetSleepThresholds(0.35f, 0.5f);
            auto* hull = go->AddComponent<MeshCollider>();
            hull->convex = true;
            hull->sharedMesh = HullMesh(piece, piece.centroid, 0.05f, settings.hullPoints);
            hull->friction = 0.7f;

            // The object's motion at this point, plus the hit's push near it.
            const Vec3 at = go->transform.localPosition;
            Vec3 v = ownVelocity + Vec3::Cross(ownSpin, at - ownCenter);
            const Vec3 away = at - worldPoint;
            const float dist = away.Length();
            // Falls in a straight line from 1 at the hit to 0 at twice impactRadius: with radius
            // 3, a piece 3 away gets 0.5.
            const float near = std::max(0.0f, 1.0f - dist / reach);
            if (near > 0 && hitSpeed > 0) {
                const Vec3 radial = dist > 1e-4f ? away / dist : hitDir;
                v += (hitDir * 0.8f + radial * 0.5f) * (hitSpeed * settings.push * near);
            }
            body->SetVelocity(v);
            // The random tumble fades with near too, so far pieces keep just the object's spin.
            // Their three numbers are still drawn, so the random sequence does not depend on
            // distance.
            body->SetAngularVelocity(ownSpin + Vec3{Random::Range(-2.0f, 2.0f), Random::Range(-2.0f, 2.0f),
                                                    Random::Range(-2.0f, 2.0f)} * near);

            // Added after the Rigidbody, which FracturePiece::Awake looks up.
            auto* life = go->AddComponent<FracturePiece>();
            life->restTime = settings.restTime;
            life->maxLifetime = settings.maxLifetime;
            life->killDepth = settings.killDepth;
            life->volume = piece.volume;

            // With maxGenerations 2, a whole object yields breakable pieces of generation 1, those
            // yield generation 2, and what comes from these is final.
            if (generation + 1 <= settings.maxGenerations && piece.volume >= settings.rebreakVolume) {
                auto* again = go->AddComponent<Breakable>();
                again->parts = {piece.AsPart(frame, -piece.centroid)};
                again->look = look;
                again->material = material;
                again->breakForce = std::max(1.0f, breakForce * settings.rebreakForceScale);
                again->coolDown = 0.25f;
                again->settings = settings;
                again->generation = generation + 1;
                again->onBreak = onBreak;
            }
            made.push_back(go);
        }
    }
    // Listeners run once the pieces exist and before this object is passed to Destroy. The
    // reported volume is unscaled.
    if (onBreak) onBreak({worldPoint, strength, static_cast<int>(pieces.size()), volume, asPiece});
    engine->Destroy(self);
    return made;
}

int Breakable::IntactCount() {
    const Engine* e = Engine::Current();
    if (!e) return 0;
    int n = 0;
    for (const Breakable* b : e->FindObjectsOfType<Breakable>())
        if (b->generation == 0 && !b->broken_) ++n;
    return n;
}

int Breakable::PieceCount() {
    const Engine* e = Engine::Current();
    return e ? static_cast<int>(e->FindObjectsOfType<FracturePiece>().size()) : 0;
}

void Breakable::DumpFields(nlohmann::json& out) const {
    out["breakForce"] = breakForce;
    out["coolDown"] = coolDown;
    out["parts"] = parts.size();
    out["generation"] = generation;
    out["broken"] = broken_;
}

void FracturePiece::Awake() { body_ = gameObject()->GetComponent<Rigidbody>(); }

void FracturePiece::Update() {
    const float dt = Time::deltaTime();
    age_ += dt;
    Transform& t = transform();
    if (t.localPosition.y < killDepth) {
        Destroy(gameObject());
        return;
    }
    // Once shrink_ leaves -1 the countdown cannot be called off, because the early return skips
    // the rest test below. After 0.3 seconds the scale is 0.5, and at 0.6 the piece is destroyed.
    if (shrink_ >= 0) {
        // A short shrink instead of popping out of sight.
        shrink_ += dt;
        const float k = std::max(0.0f, 1.0f - shrink_ / 0.6f);
        t.localScale = {k, k, k};
        if (k <= 0) Destroy(gameObject());
        return;
    }
    const Rigidbody* body = body_.Get();
    // The limit is a squared speed, so anything slower than 0.2 counts as rest, as does having no
    // body.
    const bool resting = !body || body->IsSleeping() || body->velocity().SqrLength() < 0.04f;
    // One faster frame restarts the rest clock; maxLifetime is what ends pieces that keep moving.
    rested_ = resting ? rested_ + dt : 0;
    if (rested_ >= restTime || age_ >= maxLifetime) shrink_ = 0;
}

}  // namespace sandsmash::fracture
