// The sand of a region as meshes and collider paths, rebuilt from its fill map
// by marching squares at the iso level 0.7: the flat surface (z = 0), the side
// walls extruded wallHeight along +z (away from the camera), and one closed
// collider path per outline, so balls meet exactly the sand that is drawn.
//
// Vertices sit where the straight line between two fill values crosses 0.7
// and are shared between neighbouring squares; outlines are recovered from the
// triangle list (an edge of exactly one triangle is an outline edge).
//
// Everything lives in flat arrays reused from one rebuild to the next: a node
// is (grid point, kind) with kind 0 the point itself, 1 its `above` edge node
// and 2 its `right` edge node; squares are implicit in the grid.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class Mesh;
class MeshFilter;
class PolygonCollider2D;

// A fill map indexed [x, y]: x columns, y rows, (0, 0) bottom-left.
struct SandMap {
    int width = 0, height = 0;
    std::vector<float> values;  // x-major: values[x * height + y]

    void Resize(int w, int h, float fill = 0) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        values.assign(static_cast<size_t>(width) * height, fill);
    }
    float& at(int x, int y) { return values[static_cast<size_t>(x) * height + y]; }
    float at(int x, int y) const { return values[static_cast<size_t>(x) * height + y]; }
};

// A triangle of the surface mesh, by vertex index (A, B, C as made).
struct Triangle {
    int vertexIndexA = 0, vertexIndexB = 0, vertexIndexC = 0;
    Triangle() = default;
    Triangle(int a, int b, int c) : vertexIndexA(a), vertexIndexB(b), vertexIndexC(c) {}
    int operator[](int i) const { return i == 0 ? vertexIndexA : i == 1 ? vertexIndexB : vertexIndexC; }
    bool Contains(int v) const { return v == vertexIndexA || v == vertexIndexB || v == vertexIndexC; }
};

// One marching-squares cell: its corners' and edge nodes' ids and its configuration.
struct Square {
    int topLeft, topRight, bottomRight, bottomLeft;          // node ids of the corners
    int centreTop, centreRight, centreBottom, centreLeft;   // node ids of the edge nodes
    int configuration;                                      // 8 TL + 4 TR + 2 BR + 1 BL
};

class MeshGenerator : public Component {
public:
    static constexpr float isoLevel = 0.7f;
    float wallHeight = 0.5f;
    Handle<MeshFilter> walls;                 // shows the side walls
    Handle<PolygonCollider2D> wallCollider;   // gets one path per outline
    // Wall shading: the front rim and the far end (depth reads inside tunnels).
    Vec3 wallFrontShade{1, 1, 1}, wallBackShade{0.55f, 0.5f, 0.5f};
    float uvScale = 0.5f;                     // surface texture repeats per world unit

    // Rebuilds surface, walls and collider paths from the map.
    void GenerateMesh(const SandMap& map, float squareSize);

    // The results of the last rebuild (region-local positions).
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }
    int outlineCount() const { return static_cast<int>(outlineStarts_.size()); }
    std::vector<int> Outline(int k) const;  // ends with its first vertex again
    std::vector<std::vector<int>> outlines() const;
    const std::vector<Vec3>& wallVertices() const { return wallVertices_; }
    const std::vector<int>& wallTriangles() const { return wallTriangles_; }
    bool IsChecked(int vertex) const { return checked_[vertex] != 0; }
    // The triangles registered under a vertex, in registration order.
    std::vector<Triangle> TrianglesOf(int vertex) const;
    // The grid of the last rebuild: squares, and a node's position and vertex.
    int squareColumns() const { return nx_ - 1; }
    int squareRows() const { return ny_ - 1; }
    Square SquareAt(int x, int y) const;
    Vec3 NodePosition(int node) const { return nodePos_[node]; }
    int NodeVertex(int node) const { return nodeVertex_[node]; }
    int PointNode(int x, int y) const { return (x * ny_ + y) * 3; }

    std::shared_ptr<Mesh> surfaceMesh() const { return surface_; }
    std::shared_ptr<Mesh> wallMesh() const { return wallMesh_; }

    const char* TypeName() const override { return "MeshGenerator"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void BuildGrid(const SandMap& map, float s);
    void TriangulateSquare(const Square& sq);
    void MeshFromPoints(const int* nodes, int count);
    void AssignVertcis(const int* nodes, int count);
    void CreateTriangle(int a, int b, int c);
    void BuildTriangleDictionary();
    void CalculateMeshOutlines();
    void FollowOutline(int vertexIndex);
    int GetConnectedOutlineVertex(int vertexIndex) const;
    bool IsOutlineEdge(int vertexA, int vertexB) const;
    void CreateWallMesh();

    int nx_ = 0, ny_ = 0;
    std::vector<Vec3> nodePos_;
    std::vector<float> surface_values_;
    std::vector<int> nodeVertex_;
    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
    std::vector<uint8_t> checked_;
    // triangleDictionary as compressed rows: triangles of vertex v are
    // dictTris_[dictStart_[v] .. dictStart_[v + 1]), by triangle number.
    std::vector<int> dictStart_, dictTris_, dictFill_;
    std::vector<int> outlineVerts_, outlineStarts_;
    std::vector<Vec3> wallVertices_;
    std::vector<int> wallTriangles_;
    std::vector<Vec2> path_;
    std::vector<Vec2> uvs_;
    std::vector<Rgba> wallColors_;
    std::shared_ptr<Mesh> surface_, wallMesh_;
};

}  // namespace sandsmash
