/*
 * Rebuilds the sand in a fixed chain of steps over shared flat arrays. The grid step places the
 * nodes, the squares then turn the nodes they use into vertices and triangles, and an index from
 * vertex to triangles is built from the result. The wall step walks the outlines with that index
 * and extrudes them, handing the same points to the collider. A later step reads what an earlier
 * one filled, so the order matters; the checked_ flags set while triangulating also steer the
 * outline walk.
 */
#include "sandball/MeshGenerator.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Mesh.h"

namespace sandsmash {

namespace {

// The order must match byCorner in TriangulateSquare, which is indexed with these values.
enum Corner { TL, TR, BR, BL, cT, cR, cB, cL };

// The point list of each configuration; its order decides the triangles'
// winding (clockwise seen from the camera) and the order outlines are walked.
struct PointList {
    int count;
    std::array<int, 6> points;
};
// Indexed by Square::configuration. Where only two opposite corners are filled (5 and 10), one
// hexagon joins them, so sand touching diagonally stays connected.
constexpr PointList kPointLists[16] = {
    {0, {}},
    {3, {cB, BL, cL}},
    {3, {cR, BR, cB}},
    {4, {cR, BR, BL, cL}},
    {3, {cT, TR, cR}},
    {6, {cT, TR, cR, cB, BL, cL}},
    {4, {cT, TR, BR, cB}},
    {5, {cT, TR, BR, BL, cL}},
    {3, {TL, cT, cL}},
    {4, {TL, cT, cB, BL}},
    {6, {TL, cT, cR, BR, cB, cL}},
    {5, {TL, cT, cR, BR, BL}},
    {4, {TL, TR, cR, cL}},
    {5, {TL, TR, cR, cB, BL}},
    {5, {TL, TR, BR, cB, cL}},
    {4, {TL, TR, BR, BL}},
};

// From 0.2 to 1 the result is 0.5 / 0.8 = 0.625. The clamping keeps a node on its own grid edge.
float Crossing(float from, float to) {
    // Where the line from `from` to `to` crosses the iso level, as a fraction.
    float t = (MeshGenerator::isoLevel - from) / (to - from);
    if (!(t >= 0)) t = 0;  // also NaN when both ends are equal
    return t > 1 ? 1 : t;
}

}  // namespace

void MeshGenerator::BuildGrid(const SandMap& map, float s) {
    nx_ = map.width;
    ny_ = map.height;
    const int points = nx_ * ny_;
    nodePos_.resize(static_cast<size_t>(points) * 3);
    // Vertex numbers from the previous rebuild are void, so each node starts without one (-1).
    nodeVertex_.assign(static_cast<size_t>(points) * 3, -1);
    surface_values_.resize(points);
    const float W = nx_ * s, H = ny_ * s;
    for (int x = 0; x < nx_; ++x) {
        for (int y = 0; y < ny_; ++y) {
            const int p = x * ny_ + y;
            const float surface = map.at(x, y);
            // Outside the map the fill reads as 0, which avoids an access past the last column or
            // row. No square uses the edge nodes that come from it.
            const float r = x < nx_ - 1 ? map.at(x + 1, y) : 0;
            const float u = y < ny_ - 1 ? map.at(x, y + 1) : 0;
            // Centres the grid on the local origin, with points in the middle of their cells: 4
            // columns of size 0.5 run from -0.75 to 0.75.
            const Vec3 pos{-W / 2 + x * s + s / 2, -H / 2 + y * s + s / 2, 0};
            surface_values_[p] = surface;
            nodePos_[p * 3] = pos;
            nodePos_[p * 3 + 1] = pos + Vec3{0, s, 0} * Crossing(surface, u);
            nodePos_[p * 3 + 2] = pos + Vec3{s, 0, 0} * Crossing(surface, r);
        }
    }
}

// Valid for x in [0, nx_ - 2] and y in [0, ny_ - 2], as it reads the next column and row.
// Neighbours name the same node on their common edge: the centreRight of (x, y) is the centreLeft
// of (x + 1, y).
Square MeshGenerator::SquareAt(int x, int y) const {
    Square q;
    q.topLeft = PointNode(x, y + 1);
    q.topRight = PointNode(x + 1, y + 1);
    q.bottomRight = PointNode(x + 1, y);
    q.bottomLeft = PointNode(x, y);
    q.centreTop = q.topLeft + 2;        // topLeft.right
    q.centreRight = q.bottomRight + 1;  // bottomRight.above
    q.centreBottom = q.bottomLeft + 2;  // bottomLeft.right
    q.centreLeft = q.bottomLeft + 1;    // bottomLeft.above
    // Node ids are point * 3 + kind, so dividing by 3 gives the point. A fill of exactly 0.7
    // counts as sand.
    auto active = [&](int node) { return surface_values_[node / 3] >= isoLevel; };
    q.configuration = (active(q.topLeft) ? 8 : 0) + (active(q.topRight) ? 4 : 0) + (active(q.bottomRight) ? 2 : 0) +
                      (active(q.bottomLeft) ? 1 : 0);
    return q;
}

void MeshGenerator::GenerateMesh(const SandMap& map, float squareSize) {
    outlineVerts_.clear();
    outlineStarts_.clear();
    BuildGrid(map, squareSize);
    vertices_.clear();
    triangles_.clear();
    checked_.clear();
    // A map with fewer than two columns or rows has no squares and gives empty meshes and no
    // outlines.
    for (int x = 0; x + 1 < nx_; ++x)
        for (int y = 0; y + 1 < ny_; ++y) TriangulateSquare(SquareAt(x, y));
    // Must follow the last triangle and precede CreateWallMesh, whose outline search reads this
    // index.
    BuildTriangleDictionary();

    // The mesh object is created once and refilled afterwards, so pointers handed out by
    // surfaceMesh() keep showing the current sand.
    if (!surface_) {
        surface_ = std::make_shared<Mesh>();
        surface_->name = "Sand";
    }
    uvs_.resize(vertices_.size());
    // Taken from the position, so the texture stays put while the sand around it changes shape.
    for (size_t i = 0; i < vertices_.size(); ++i) uvs_[i] = {vertices_[i].x * uvScale, vertices_[i].y * uvScale};
    surface_->Clear();
    surface_->SetVertices(vertices_);
    surface_->SetUVs(uvs_);
    surface_->SetTriangles(triangles_);
    surface_->RecalculateNormals();
    surface_->RecalculateBounds();
    if (auto* mf = GetComponent<MeshFilter>()) mf->mesh = surface_;

    CreateWallMesh();
}

void MeshGenerator::TriangulateSquare(const Square& sq) {
    const PointList& list = kPointLists[sq.configuration];
    if (list.count == 0) return;
    const int byCorner[8] = {sq.topLeft,   sq.topRight,    sq.bottomRight,  sq.bottomLeft,
                             sq.centreTop, sq.centreRight, sq.centreBottom, sq.centreLeft};
    int nodes[6];
    for (int i = 0; i < list.count; ++i) nodes[i] = byCorner[list.points[i]];
    // Comes before the marking below, which needs the vertex numbers assigned here.
    MeshFromPoints(nodes, list.count);
    if (sq.configuration == 15) {
        // A vertex whose squares are all full never lies on an outline.
        for (int i = 0; i < 4; ++i) checked_[nodeVertex_[nodes[i]]] = 1;
    }
}

// Fans the polygon out from its first point, so n points give n - 2 triangles: five points become
// (0, 1, 2), (0, 2, 3) and (0, 3, 4).
void MeshGenerator::MeshFromPoints(const int* nodes, int count) {
    AssignVertcis(nodes, count);
    for (int i = 2; i < count; ++i) CreateTriangle(nodes[0], nodes[i - 1], nodes[i]);
}

// A node becomes a vertex on first use and is reused by later squares. Without this sharing, inner
// edges would belong to one triangle only and pass for outline edges. checked_ grows in step with
// vertices_.
void MeshGenerator::AssignVertcis(const int* nodes, int count) {
    for (int i = 0; i < count; ++i) {
        int& v = nodeVertex_[nodes[i]];
        if (v != -1) continue;
        v = static_cast<int>(vertices_.size());
        vertices_.push_back(nodePos_[nodes[i]]);
        checked_.push_back(0);
    }
}

void MeshGenerator::CreateTriangle(int a, int b, int c) {
    triangles_.push_back(nodeVertex_[a]);
    triangles_.push_back(nodeVertex_[b]);
    triangles_.push_back(nodeVertex_[c]);
}

// Registers every triangle under its three vertices, A, B, C, in creation
// order: the same lists a dictionary filled while triangulating would hold.
void MeshGenerator::BuildTriangleDictionary() {
    const int V = static_cast<int>(vertices_.size());
    dictStart_.assign(V + 1, 0);
    // Counts go one slot ahead so that the running sum turns them into row starts. Triangles (0,
    // 1, 2) and (0, 2, 3) give counts 2, 1, 2, 1 and starts 0, 2, 3, 5, 6.
    for (int v : triangles_) ++dictStart_[v + 1];
    for (int v = 0; v < V; ++v) dictStart_[v + 1] += dictStart_[v];
    dictTris_.resize(triangles_.size());
    // A copy of the row starts serves as write positions, which leaves dictStart_ intact for
    // lookups.
    dictFill_.assign(dictStart_.begin(), dictStart_.end() - 1);
    for (size_t i = 0; i < triangles_.size(); ++i) dictTris_[dictFill_[triangles_[i]]++] = static_cast<int>(i / 3);
}

std::vector<Triangle> MeshGenerator::TrianglesOf(int vertex) const {
    std::vector<Triangle> out;
    for (int k = dictStart_[vertex]; k < dictStart_[vertex + 1]; ++k) {
        const int t = dictTris_[k] * 3;
        out.emplace_back(triangles_[t], triangles_[t + 1], triangles_[t + 2]);
    }
    return out;
}

// Searching the triangles of a is enough, since a triangle with this edge contains both ends. The
// count stops at 2, where the edge is already known to be an inner one.
bool MeshGenerator::IsOutlineEdge(int a, int b) const {
    int shared = 0;
    for (int k = dictStart_[a]; k < dictStart_[a + 1] && shared < 2; ++k) {
        const int* t = &triangles_[dictTris_[k] * 3];
        if (t[0] == b || t[1] == b || t[2] == b) ++shared;
    }
    return shared == 1;
}

// Returns the first unvisited neighbour along an outline edge, or -1 when the walk has come round
// and none is left.
int MeshGenerator::GetConnectedOutlineVertex(int v) const {
    for (int k = dictStart_[v]; k < dictStart_[v + 1]; ++k) {
        const int* t = &triangles_[dictTris_[k] * 3];
        for (int i = 0; i < 3; ++i) {
            const int b = t[i];
            if (b != v && !checked_[b] && IsOutlineEdge(v, b)) return b;
        }
    }
    return -1;
}

void MeshGenerator::FollowOutline(int vertexIndex) {
    for (int current = vertexIndex; current != -1; current = GetConnectedOutlineVertex(current)) {
        outlineVerts_.push_back(current);
        // Marked before the next search, so no vertex is taken twice and the walk ends. Being a
        // loop, it needs no call depth for long outlines.
        checked_[current] = 1;
    }
}

void MeshGenerator::CalculateMeshOutlines() {
    const int V = static_cast<int>(vertices_.size());
    for (int v = 0; v < V; ++v) {
        if (checked_[v]) continue;
        const int w = GetConnectedOutlineVertex(v);
        if (w == -1) continue;
        // Marked before the walk; otherwise the walk would step back onto v and add it a second
        // time before the closing entry below.
        checked_[v] = 1;
        outlineStarts_.push_back(static_cast<int>(outlineVerts_.size()));
        outlineVerts_.push_back(v);
        FollowOutline(w);
        outlineVerts_.push_back(v);
    }
}

std::vector<int> MeshGenerator::Outline(int k) const {
    const int begin = outlineStarts_[k];
    // An outline ends where the next one starts, and the last ends with the whole list.
    const int end = k + 1 < outlineCount() ? outlineStarts_[k + 1] : static_cast<int>(outlineVerts_.size());
    return {outlineVerts_.begin() + begin, outlineVerts_.begin() + end};
}

std::vector<std::vector<int>> MeshGenerator::outlines() const {
    std::vector<std::vector<int>> out;
    for (int k = 0; k < outlineCount(); ++k) out.push_back(Outline(k));
    return out;
}

void MeshGenerator::CreateWallMesh() {
    CalculateMeshOutlines();
    wallVertices_.clear();
    wallTriangles_.clear();
    wallColors_.clear();
    PolygonCollider2D* collider = wallCollider.Get();
    if (collider) collider->SetPathCount(outlineCount());
    const Vec3 depth{0, 0, wallHeight};
    const Rgba front{wallFrontShade.x, wallFrontShade.y, wallFrontShade.z, 1};
    const Rgba back{wallBackShade.x, wallBackShade.y, wallBackShade.z, 1};
    for (int k = 0; k < outlineCount(); ++k) {
        const int begin = outlineStarts_[k];
        const int end = k + 1 < outlineCount() ? outlineStarts_[k + 1] : static_cast<int>(outlineVerts_.size());
        path_.clear();
        // The closing entry only completes the last pair. An outline stored as 4, 9, 7, 4 gives
        // three wall pieces and the three path points 4, 9, 7, without repeating the first.
        for (int i = begin; i + 1 < end; ++i) {
            const Vec3 L = vertices_[outlineVerts_[i]], R = vertices_[outlineVerts_[i + 1]];
            const int s = static_cast<int>(wallVertices_.size());
            wallVertices_.push_back(L);
            wallVertices_.push_back(R);
            wallVertices_.push_back(L + depth);
            wallVertices_.push_back(R + depth);
            wallColors_.insert(wallColors_.end(), {front, front, back, back});
            // Four new vertices per piece: s and s + 1 on the front rim, s + 2 and s + 3 behind
            // them. With s = 8 the triangles are (8, 10, 11) and (11, 9, 8).
            wallTriangles_.insert(wallTriangles_.end(), {s, s + 2, s + 3, s + 3, s + 1, s});
            path_.push_back({L.x, L.y});
        }
        if (collider) collider->SetPath(k, path_);
    }
    if (!wallMesh_) {
        wallMesh_ = std::make_shared<Mesh>();
        wallMesh_->name = "SandWalls";
    }
    wallMesh_->Clear();
    wallMesh_->SetVertices(wallVertices_);
    wallMesh_->SetColors(wallColors_);
    wallMesh_->SetTriangles(wallTriangles_);
    wallMesh_->RecalculateNormals();
    wallMesh_->RecalculateBounds();
    if (MeshFilter* mf = walls.Get()) mf->mesh = wallMesh_;
}

void MeshGenerator::DumpFields(nlohmann::json& out) const {
    out["vertices"] = vertices_.size();
    out["triangles"] = triangles_.size() / 3;
    out["outlines"] = outlineCount();
    out["wallHeight"] = wallHeight;
}

}  // namespace sandsmash
