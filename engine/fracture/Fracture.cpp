/*
 * Cuts convex parts into Voronoi cells with voro++ and converts the cells to pieces that know
 * which faces were original surface. Fracture scatters seed points over the parts, some of them
 * crowded around an impact, and passes each part with its seeds to CutPart, which makes one cell
 * per seed. AsPart turns a piece back into a part, so the result can be cut again without losing
 * its face flags. PartPolytope reuses CutPart with a single seed to get a part's full shape. Parts
 * are cut independently, so no cell spans two of them.
 */
#include "engine/fracture/Fracture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <voro++/voro++.hh>

#include "engine/core/Log.h"

namespace sandsmash::fracture {

namespace {

// voro++ numbers the container's sides -1 .. -6; our cut planes follow.
constexpr int kFirstCutId = -7;

bool ValidBox(const ConvexPart& p) {
    return std::isfinite(p.min.x) && std::isfinite(p.max.x) && std::isfinite(p.min.y) && std::isfinite(p.max.y) &&
           std::isfinite(p.min.z) && std::isfinite(p.max.z) && p.max.x > p.min.x && p.max.y > p.min.y &&
           p.max.z > p.min.z;
}

// Together with BoxSideOffset this gives a side's plane as dot(n, x) = d: for side -1 and min.x =
// 2 the normal is (-1, 0, 0) and the offset -2. The default case stands for side -6.
Vec3 BoxSideNormal(int side) {
    switch (side) {
        case -1: return {-1, 0, 0};
        case -2: return {1, 0, 0};
        case -3: return {0, -1, 0};
        case -4: return {0, 1, 0};
        case -5: return {0, 0, -1};
        default: return {0, 0, 1};
    }
}

float BoxSideOffset(const ConvexPart& p, int side) {
    switch (side) {
        case -1: return -p.min.x;
        case -2: return p.max.x;
        case -3: return -p.min.y;
        case -4: return p.max.y;
        case -5: return -p.min.z;
        default: return p.max.z;
    }
}

// A face voro++ cut with a box side: outer unless the part says its box is
// not the surface, in which case a cut plane lying on that side decides.
bool BoxSideOuter(const ConvexPart& p, int side) {
    if (p.boxOuter) return true;
    const Vec3 n = BoxSideNormal(side);
    const float d = BoxSideOffset(p, side);
    const float tol = 1e-4f * std::max(1.0f, std::abs(d));
    for (const Plane& c : p.cuts)
        if (Vec3::Dot(c.normal, n) > 0.9999f && std::abs(c.offset - d) <= tol) return c.outer;
    return false;
}

int BlocksAlong(float length, float cell) { return std::clamp(static_cast<int>(length / cell), 1, 12); }

// A point drawn uniformly in the part (rejection against the cuts); the box
// centre when the cuts leave too little.
Vec3 UniformIn(const ConvexPart& p, RandomSource& random) {
    for (int tries = 0; tries < 32; ++tries) {
        const Vec3 q{random.Range(p.min.x, p.max.x), random.Range(p.min.y, p.max.y), random.Range(p.min.z, p.max.z)};
        if (p.Contains(q, -1e-4f)) return q;
    }
    return (p.min + p.max) * 0.5f;
}

// Moves a seed off the box's sides: voro++ wants particles strictly inside.
Vec3 Inset(const ConvexPart& p, Vec3 q) {
    const Vec3 e = (p.max - p.min) * 1e-4f;
    return {std::clamp(q.x, p.min.x + e.x, p.max.x - e.x), std::clamp(q.y, p.min.y + e.y, p.max.y - e.y),
            std::clamp(q.z, p.min.z + e.z, p.max.z - e.z)};
}

struct Seed {
    Vec3 p;
    int part;
};

// Computes the cells of `seeds` (all in `part`) and appends them to `out`.
void CutPart(const ConvexPart& part, int partIndex, const std::vector<Vec3>& seeds, std::vector<ConvexPiece>& out) {
    const Vec3 size = part.max - part.min;
    // Aims at blocks of about five seeds: volume 1000 with 20 seeds gives an edge of about 6.3, so
    // a side of 10 gets one block. This affects search speed, not the shape of the cells.
    const float cell = std::cbrt(std::max(1e-9f, part.BoxVolume() / std::max<size_t>(1, seeds.size()) * 5.0f));
    voro::container con(part.min.x, part.max.x, part.min.y, part.max.y, part.min.z, part.max.z,
                        BlocksAlong(size.x, cell), BlocksAlong(size.y, cell), BlocksAlong(size.z, cell), false,
                        false, false, 8);
    // The container stores bare pointers to the walls, so this vector must keep them alive until
    // the last compute_cell.
    std::vector<std::unique_ptr<voro::wall_plane>> walls;
    walls.reserve(part.cuts.size());
    for (size_t i = 0; i < part.cuts.size(); ++i) {
        const Plane& c = part.cuts[i];
        walls.push_back(std::make_unique<voro::wall_plane>(c.normal.x, c.normal.y, c.normal.z, c.offset,
                                                            kFirstCutId - static_cast<int>(i)));
        con.add_wall(walls.back().get());
    }
    for (size_t i = 0; i < seeds.size(); ++i) con.put(static_cast<int>(i), seeds[i].x, seeds[i].y, seeds[i].z);

    // Filled by seed index, because the loop visits seeds block by block; the output then follows
    // seed order.
    std::vector<ConvexPiece> cells(seeds.size());
    std::vector<bool> made(seeds.size(), false);
    voro::voronoicell_neighbor c;
    voro::c_loop_all loop(con);
    std::vector<double> verts, normals;
    std::vector<int> faceVerts, neighbours;
    if (loop.start()) do {
            if (!con.compute_cell(c, loop)) continue;
            const int id = loop.pid();
            double px, py, pz;
            loop.pos(px, py, pz);
            c.vertices(px, py, pz, verts);
            c.face_vertices(faceVerts);
            c.neighbors(neighbours);
            c.normals(normals);
            ConvexPiece& piece = cells[id];
            piece.part = partIndex;
            piece.vertices.resize(verts.size() / 3);
            piece.min = {1e30f, 1e30f, 1e30f};
            piece.max = {-1e30f, -1e30f, -1e30f};
            for (size_t v = 0; v < piece.vertices.size(); ++v) {
                const Vec3 q{float(verts[3 * v]), float(verts[3 * v + 1]), float(verts[3 * v + 2])};
                piece.vertices[v] = q;
                piece.min = {std::min(piece.min.x, q.x), std::min(piece.min.y, q.y), std::min(piece.min.z, q.z)};
                piece.max = {std::max(piece.max.x, q.x), std::max(piece.max.y, q.y), std::max(piece.max.z, q.z)};
            }
            size_t at = 0;
            // faceVerts is a flat list: a corner count, then that many vertex indices, face after
            // face. The position at moves through it in step with f, which indexes neighbours and
            // normals.
            for (size_t f = 0; f < neighbours.size() && at < faceVerts.size(); ++f) {
                const int count = faceVerts[at++];
                PieceFace face;
                face.first = static_cast<int>(piece.loops.size());
                face.count = count;
                face.normal = Vec3{float(normals[3 * f]), float(normals[3 * f + 1]), float(normals[3 * f + 2])};
                const int n = neighbours[f];
                if (n >= 0) face.outer = false;
                else if (n >= -6) face.outer = BoxSideOuter(part, n);
                else {
                    // Undoes the numbering given to the walls: cut 2 was added as -9, and -7 -
                    // (-9) is 2.
                    const size_t cut = static_cast<size_t>(kFirstCutId - n);
                    face.outer = cut < part.cuts.size() ? part.cuts[cut].outer : true;
                    face.roof = face.outer && cut < part.cuts.size() && part.cuts[cut].roof;
                }
                // voro++ winds faces clockwise seen from outside; ours go the other way.
                const size_t end = std::min(faceVerts.size(), at + static_cast<size_t>(count));
                for (size_t k = end; k > at; --k) piece.loops.push_back(faceVerts[k - 1]);
                at = end;
                if (count >= 3) piece.faces.push_back(face);
            }
            double cx, cy, cz;
            c.centroid(cx, cy, cz);
            // voro++ gives the centroid relative to the seed, so the seed's position is added.
            piece.centroid = {float(px + cx), float(py + cy), float(pz + cz)};
            piece.volume = static_cast<float>(c.volume());
            made[id] = true;
        } while (loop.inc());
    for (size_t i = 0; i < cells.size(); ++i)
        if (made[i] && cells[i].volume > 0) out.push_back(std::move(cells[i]));
}

}  // namespace

// Positive slack grows the part and negative slack shrinks it; the seeding code passes -0.0001 to
// get points strictly inside.
bool ConvexPart::Contains(Vec3 p, float slack) const {
    if (p.x < min.x - slack || p.x > max.x + slack || p.y < min.y - slack || p.y > max.y + slack ||
        p.z < min.z - slack || p.z > max.z + slack)
        return false;
    for (const Plane& c : cuts)
        if (Vec3::Dot(c.normal, p) > c.offset + slack) return false;
    return true;
}

// The new part's box is merely the piece's bounds, so boxOuter is off and each face becomes a cut
// with its own outer and roof flags. BoxSideOuter later matches box sides against these cuts. The
// frame stays that of the source part, moved by the same shift.
ConvexPart ConvexPiece::AsPart(const ConvexPart& from, Vec3 shift) const {
    ConvexPart p(min + shift, max + shift);
    p.boxOuter = false;
    p.frameMin = from.frameMin + shift;
    p.frameMax = from.frameMax + shift;
    p.cuts.reserve(faces.size());
    for (const PieceFace& f : faces) {
        const Vec3 on = vertices[loops[f.first]] + shift;
        p.cuts.push_back({f.normal, Vec3::Dot(f.normal, on), f.outer, f.roof});
    }
    return p;
}

std::vector<ConvexPiece> Fracture(std::span<const ConvexPart> parts, const FractureSettings& settings,
                                  RandomSource& random) {
    std::vector<ConvexPiece> out;
    if (parts.empty()) return out;
    float total = 0;
    std::vector<float> weight(parts.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ValidBox(parts[i])) {
            Log::Warning("Fracture: part %d has an empty or invalid box; it gives no pieces", int(i));
            continue;
        }
        // Weights are box volumes, so a heavily cut part draws more seeds than its real volume
        // would. A weight left at 0 marks a part to skip.
        weight[i] = parts[i].BoxVolume();
        total += weight[i];
    }
    if (total <= 0) return out;

    const int count = std::max(1, settings.pieceCount);
    std::vector<std::vector<Vec3>> seeds(parts.size());
    // Where parts overlap, the first that holds the point wins; -1 means none does.
    auto owner = [&](Vec3 q) {
        for (size_t i = 0; i < parts.size(); ++i)
            if (weight[i] > 0 && parts[i].Contains(q, -1e-4f)) return static_cast<int>(i);
        return -1;
    };
    const int clustered = settings.hasImpact ? static_cast<int>(std::lround(count * std::clamp(settings.impactShare, 0.0f, 1.0f))) : 0;
    for (int s = 0; s < count; ++s) {
        int part = -1;
        Vec3 q;
        if (s < clustered) {
            // Denser towards the centre: the radius is drawn as r * u^2.
            for (int tries = 0; tries < 8 && part < 0; ++tries) {
                Vec3 dir{random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)};
                const float len = dir.Length();
                // Rejecting draws outside the unit ball keeps the directions even, and the lower
                // limit avoids dividing by a length near zero.
                if (len < 1e-3f || len > 1) continue;
                const float u = random.Value();
                q = settings.impactPoint + dir * (settings.impactRadius * u * u / len);
                part = owner(q);
            }
        }
        // Also reached when eight tries near the impact found no part, so the seed count holds
        // even for a hit outside the object.
        if (part < 0) {
            // Uniform over the parts by volume.
            float pick = random.Range(0.0f, total);
            part = 0;
            for (size_t i = 0; i < parts.size(); ++i) {
                if (weight[i] <= 0) continue;
                // Weights 10 and 30 with pick 25: 25 is not below 10, which leaves 15, and that is
                // below 30, so the second part is taken. Assigning before the test leaves the last
                // valid part when pick equals the total.
                part = static_cast<int>(i);
                if (pick < weight[i]) break;
                pick -= weight[i];
            }
            q = UniformIn(parts[part], random);
        }
        seeds[part].push_back(Inset(parts[part], q));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (weight[i] <= 0) continue;
        // A part without a seed would vanish from the result. The extra seed means pieces can
        // outnumber count: three valid parts with a count of 1 get three seeds.
        if (seeds[i].empty()) seeds[i].push_back(Inset(parts[i], UniformIn(parts[i], random)));
        CutPart(parts[i], static_cast<int>(i), seeds[i], out);
    }
    return out;
}

bool PartPolytope(const ConvexPart& part, ConvexPiece& out) {
    if (!ValidBox(part)) return false;
    // A private source with a fixed seed leaves the shared random sequence untouched. A lone seed
    // has no neighbours, so its cell is the entire part.
    RandomSource fixed(1);
    std::vector<ConvexPiece> one;
    CutPart(part, 0, {Inset(part, UniformIn(part, fixed))}, one);
    if (one.empty()) return false;
    out = std::move(one.front());
    return true;
}

// Splits each face into a fan of triangles, five corners giving three, and sums the signed
// tetrahedra they form with the origin. The origin may lie outside the piece because the excess
// cancels. That relies on the consistent winding set in CutPart; abs makes its direction
// irrelevant.
float PolytopeVolume(const ConvexPiece& piece) {
    double v = 0;
    for (const PieceFace& f : piece.faces) {
        const Vec3 a = piece.vertices[piece.loops[f.first]];
        for (int k = 1; k + 1 < f.count; ++k) {
            const Vec3 b = piece.vertices[piece.loops[f.first + k]];
            const Vec3 c = piece.vertices[piece.loops[f.first + k + 1]];
            v += Vec3::Dot(a, Vec3::Cross(b, c));
        }
    }
    return static_cast<float>(std::abs(v) / 6.0);
}

}  // namespace sandsmash::fracture
