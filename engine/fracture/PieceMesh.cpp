/*
 * Turns a convex piece into flat-shaded mesh data. AppendPolytope walks the faces, picks a colour
 * and texture mapping for each, and adds its loop as new vertices plus a triangle fan, so several
 * polytopes can share one set of arrays. BuildPieceMesh runs it on empty arrays and hands the
 * result to a Mesh.
 */
#include "engine/fracture/PieceMesh.h"

#include <cmath>

namespace sandsmash::fracture {

void AppendPolytope(const ConvexPiece& piece, const ConvexPart& frame, const SurfaceLook& look, Vec3 origin,
                    std::vector<Vec3>& vertices, std::vector<Vec3>& normals, std::vector<Vec2>& uvs,
                    std::vector<Rgba>& colors, std::vector<int>& triangles) {
    // Zero or negative spacings and tile counts fall back to 1, as they divide the texture
    // coordinates below.
    const float bay = look.bay > 1e-4f ? look.bay : 1;
    const float storey = look.storey > 1e-4f ? look.storey : 1;
    const Vec2 tiles{look.tiles.x > 0 ? look.tiles.x : 1, look.tiles.y > 0 ? look.tiles.y : 1};
    for (const PieceFace& f : piece.faces) {
        const Vec3 n = f.normal;
        const bool wall = f.outer && !f.roof && std::abs(n.y) <= look.roofSlope;
        Rgba color = look.inner;
        if (f.outer) color = wall ? look.facade : (f.roof || n.y > 0 ? look.roof : look.bottom);
        // Along the wall, left to right seen from outside.
        Vec3 t = Vec3::Cross(Vec3::Up(), n);
        const float tl = t.Length();
        t = tl > 1e-4f ? t / tl : Vec3::Right();
        // The frame corner with the smallest coordinate along t starts the grid.
        float start = 1e30f;
        for (int c = 0; c < 8; ++c) {
            const Vec3 corner{(c & 1) ? frame.frameMax.x : frame.frameMin.x, (c & 2) ? frame.frameMax.y : frame.frameMin.y,
                              (c & 4) ? frame.frameMax.z : frame.frameMin.z};
            // For a wall facing +z, t is +x and the grid starts at frameMin.x; facing -z, t is -x
            // and it starts at -frameMax.x.
            start = std::min(start, Vec3::Dot(corner, t));
        }
        const int base = static_cast<int>(vertices.size());
        for (int k = 0; k < f.count; ++k) {
            // The uvs below use the unshifted position, so changing origin moves the mesh but not
            // its windows.
            const Vec3 p = piece.vertices[piece.loops[f.first + k]];
            vertices.push_back(p - origin);
            normals.push_back(n);
            colors.push_back(color);
            if (wall)
                uvs.push_back({(Vec3::Dot(p, t) - start) / bay / tiles.x, (p.y - frame.frameMin.y) / storey / tiles.y});
            else
                uvs.push_back(look.plainUv);
        }
        // The fan relies on a convex loop: five vertices give (0,1,2), (0,2,3), (0,3,4) from base,
        // and fewer than three give nothing.
        for (int k = 1; k + 1 < f.count; ++k) triangles.insert(triangles.end(), {base, base + k, base + k + 1});
    }
}

std::shared_ptr<Mesh> BuildPieceMesh(const ConvexPiece& piece, const ConvexPart& frame, const SurfaceLook& look,
                                     Vec3 origin) {
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<Rgba> c;
    std::vector<int> tri;
    AppendPolytope(piece, frame, look, origin, v, n, uv, c, tri);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Piece";
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUVs(std::move(uv));
    mesh->SetColors(std::move(c));
    mesh->SetTriangles(std::move(tri));
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace sandsmash::fracture
