// Breakable: an object that shatters when another rigid body hits it hard
// enough. The object keeps its convex parts (its own space) and surface look;
// on a hit whose impulse reaches breakForce, once coolDown seconds have passed
// since it was created, its parts are cut into Voronoi pieces around the hit
// point and the object is replaced by one dynamic body per piece: a hull
// collider, a flat-shaded mesh, the object's velocity at that point, and a push
// from the hit for the pieces near it. Pieces large enough are Breakable in turn.
//
// FracturePiece looks after a piece: it is removed once it has rested for
// restTime seconds, after maxLifetime, or when it falls below killDepth.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/fracture/Fracture.h"
#include "engine/fracture/PieceMesh.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Mesh.h"

namespace sandsmash::fracture {

struct BreakEvent {
    Vec3 point;        // world
    float strength;    // the hit's impulse
    int pieces;
    float volume;      // of what broke
    bool piece;        // a piece broke again
};

struct BreakSettings {
    int minPieces = 10, maxPieces = 44;
    float volumePerPiece = 6;     // pieces = volume / this, within the bounds above
    float impactRadius = 3;
    float impactShare = 0.5f;
    float density = 0.4f;         // mass per unit volume of the pieces
    float push = 0.45f;           // share of the hit's speed given to the pieces next to it
    float rebreakVolume = 3;      // pieces at least this big can break again
    int rebreakPieces = 5;
    float rebreakForceScale = 0.5f;
    int maxGenerations = 2;
    int maxLivePieces = 700;      // no further breaking beyond this many pieces
    float restTime = 5, maxLifetime = 25, killDepth = -25;
    int hullPoints = 12;          // corners kept for a piece's collider
};

class Breakable : public Component, public CollisionHandler3D {
public:
    std::vector<ConvexPart> parts;      // the object's space
    SurfaceLook look;
    std::shared_ptr<Material> material;
    float breakForce = 60;              // impulse, mass x speed
    float coolDown = 0.5f;              // seconds after creation without breaking
    BreakSettings settings;
    int generation = 0;                 // 0: a whole object; pieces count up
    std::function<void(const BreakEvent&)> onBreak;  // handed on to the pieces

    void Awake() override;
    void OnCollisionEnter(const Collision& c) override;

    // Whether a hit of this strength breaks it now.
    bool WouldBreak(float strength) const;
    // Breaks it at a world point, the hitting body moving at hitVelocity
    // (relative to this object). Returns the pieces' objects.
    std::vector<GameObject*> Break(Vec3 worldPoint, Vec3 hitVelocity, float strength);
    bool broken() const { return broken_; }
    float age() const;

    // Unbroken whole objects and live pieces in the loaded scenes.
    static int IntactCount();
    static int PieceCount();

    const char* TypeName() const override { return "Breakable"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    double created_ = 0;
    bool broken_ = false;
};

class FracturePiece : public Component {
public:
    float restTime = 5, maxLifetime = 25, killDepth = -25;
    float volume = 0;

    void Awake() override;
    void Update() override;
    float restedFor() const { return rested_; }

    const char* TypeName() const override { return "FracturePiece"; }

private:
    Handle<Rigidbody> body_;
    float rested_ = 0, age_ = 0;
    float shrink_ = -1;  // seconds into the final shrink, -1 before it
};

// A collider hull slightly inside the piece (the physics margin then meets
// the neighbours instead of overlapping them), of at most maxPoints of its
// corners (0: all of them).
std::shared_ptr<Mesh> HullMesh(const ConvexPiece& piece, Vec3 origin, float inset, int maxPoints = 0);

}  // namespace sandsmash::fracture
