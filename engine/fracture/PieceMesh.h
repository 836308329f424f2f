// Flat-shaded meshes of convex polytopes: each face its own vertices with the
// face's normal, outer faces coloured and textured as the object's surface,
// inner faces (fresh cuts) in the inner colour.
//
// Facade mapping on outer walls (faces that are not roof or floor): u runs
// along the wall from the part frame's corner, one unit per `bay`, v upward
// one unit per `storey`, both divided by the texture's tile counts, so a
// texture drawing `tiles` windows repeats exactly at the window grid. Roofs,
// floors and cuts sample the texture at `plainUv` (a spot of plain wall).
#pragma once

#include <memory>

#include "common/Color.h"
#include "engine/fracture/Fracture.h"
#include "engine/render/Mesh.h"

namespace sandsmash::fracture {

struct SurfaceLook {
    Rgba facade = Rgba::White();
    Rgba roof = Rgba::Hex(0x8D8A99);
    Rgba inner = Rgba::Hex(0x6E6A66);   // dark concrete
    Rgba bottom = Rgba::Hex(0x4E4A48);
    float bay = 1;        // window spacing along a wall
    float storey = 1;     // storey height
    Vec2 tiles{1, 1};     // window columns and storeys the texture holds
    Vec2 plainUv{0.02f, 0.02f};
    float roofSlope = 0.5f;  // outer faces with normal.y above this are roof
};

// Appends the polytope's faces to the arrays, vertices moved by -origin.
void AppendPolytope(const ConvexPiece& piece, const ConvexPart& frame, const SurfaceLook& look, Vec3 origin,
                    std::vector<Vec3>& vertices, std::vector<Vec3>& normals, std::vector<Vec2>& uvs,
                    std::vector<Rgba>& colors, std::vector<int>& triangles);

// One piece's mesh, vertices relative to `origin` (usually its centroid).
std::shared_ptr<Mesh> BuildPieceMesh(const ConvexPiece& piece, const ConvexPart& frame, const SurfaceLook& look,
                                     Vec3 origin);

}  // namespace sandsmash::fracture
