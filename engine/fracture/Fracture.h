// Voronoi shattering of convex solids. An object is described by one or more
// convex parts (a box, optionally cut by planes: gables, spires, slanted
// roofs); Fracture scatters seed points inside them (denser around an impact
// point) and returns the Voronoi cell of every seed clipped to its part, as a
// convex polytope with each face marked outer (on the object's surface) or
// inner (a fresh cut). voro++ computes the cells.
//
//   ConvexPart box{{-2, 0, -2}, {2, 12, 2}};
//   FractureSettings s;
//   s.pieceCount = 40;
//   s.impactPoint = {2, 6, 0};
//   std::vector<ConvexPiece> pieces = Fracture({&box, 1}, s, Random::Source());
//
// Coordinates are the object's own (local) space. The result depends only on
// the parts, the settings and the random source's state.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Random.h"

namespace sandsmash::fracture {

// Inside is where Dot(normal, p) <= offset. normal is unit length.
struct Plane {
    Vec3 normal;
    float offset = 0;
    bool outer = true;  // a face on this plane shows the object's surface
    bool roof = false;  // ... and is roof, however steep (spires, gables)
};

struct ConvexPart {
    Vec3 min, max;                // the box the part fills (before the cuts)
    std::vector<Plane> cuts;      // further half-spaces that trim the box
    bool boxOuter = true;         // the box's own sides are the object's surface
    // The frame facade patterns line up with (windows start at frameMin on
    // every side). Pieces keep their building's frame so windows stay put.
    Vec3 frameMin, frameMax;

    ConvexPart() = default;
    ConvexPart(Vec3 lo, Vec3 hi) : min(lo), max(hi), frameMin(lo), frameMax(hi) {}

    bool Contains(Vec3 p, float slack = 0) const;
    float BoxVolume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }
};

struct PieceFace {
    int first = 0;   // into ConvexPiece::loops
    int count = 0;   // vertices in the loop, counter-clockwise seen from outside
    Vec3 normal;     // outward, unit length
    bool outer = true;
    bool roof = false;  // an outer face on a roof plane
};

struct ConvexPiece {
    std::vector<Vec3> vertices;  // the object's space
    std::vector<int> loops;      // faces' vertex indices, one face after another
    std::vector<PieceFace> faces;
    Vec3 centroid;
    float volume = 0;
    Vec3 min, max;
    int part = 0;                // which part it came from

    // The piece as a part of its own, to break it again; frame and the
    // inner/outer marks carry over. `shift` moves it (e.g. to centroid space).
    ConvexPart AsPart(const ConvexPart& from, Vec3 shift = {}) const;
};

struct FractureSettings {
    int pieceCount = 40;          // seeds over all parts (each part gets at least one)
    bool hasImpact = false;
    Vec3 impactPoint;             // the object's space
    float impactRadius = 2.0f;    // the cluster of small pieces around the impact
    float impactShare = 0.5f;     // share of the seeds placed in that cluster
};

// The cells, in part order then seed order. Parts that voro++ cannot cut (empty
// or inverted boxes) give no pieces and one warning line.
std::vector<ConvexPiece> Fracture(std::span<const ConvexPart> parts, const FractureSettings& settings,
                                  RandomSource& random);

// One part as a single polytope (its whole volume): the unbroken look.
bool PartPolytope(const ConvexPart& part, ConvexPiece& out);

// Volume of a closed polytope by the divergence theorem (checks, benchmarks).
float PolytopeVolume(const ConvexPiece& piece);

}  // namespace sandsmash::fracture
