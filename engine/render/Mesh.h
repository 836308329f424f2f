// Meshes built from vertex and index lists, the materials that colour them
// (shared by reference: changing a material changes every renderer using it),
// and the components that show them.
//
//   auto mesh = std::make_shared<Mesh>();
//   mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
//   mesh->SetTriangles({0, 1, 2});                     // clockwise seen from the camera or not: both sides draw
//   mesh->RecalculateNormals();
//   go->AddComponent<MeshFilter>()->mesh = mesh;
//   auto* mr = go->AddComponent<MeshRenderer>();
//   mr->material = Material::Create(Rgba::Hex(0x6C5CE7));
//
// The renderer uploads a mesh once per change (each Set* call counts as one).
// Primitives.h builds cubes, spheres, cylinders, quads and rings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/render/Image.h"

namespace sandsmash {

struct Bounds {
    Vec3 center;
    Vec3 size;
    Vec3 min() const { return center - size * 0.5f; }
    Vec3 max() const { return center + size * 0.5f; }
    Vec3 extents() const { return size * 0.5f; }
};

class Mesh {
public:
    std::string name;

    void SetVertices(std::vector<Vec3> v);
    void SetNormals(std::vector<Vec3> n);
    void SetUVs(std::vector<Vec2> uv);
    void SetColors(std::vector<Rgba> c);
    void SetTriangles(std::vector<int> indices);  // three per triangle
    void Clear();

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<Rgba>& colors() const { return colors_; }
    const std::vector<int>& triangles() const { return triangles_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    // Area-weighted vertex normals from the triangles.
    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }

    uint64_t version() const { return version_; }
    void MarkModified() { ++version_; }

private:
    std::vector<Vec3> vertices_, normals_;
    std::vector<Vec2> uv_;
    std::vector<Rgba> colors_;
    std::vector<int> triangles_;
    Bounds bounds_;
    uint64_t version_ = 1;
};

class Material {
public:
    enum class Shading { Lit, Unlit };
    enum class Blend { Opaque, Transparent, Additive };

    std::string name;
    Rgba color = Rgba::White();
    std::shared_ptr<Image> mainTexture;
    Vec2 mainTextureScale{1, 1};
    Vec2 mainTextureOffset{0, 0};
    Shading shading = Shading::Lit;
    Blend blend = Blend::Opaque;
    float specular = 0.25f;   // strength of the light's highlight on lit materials
    float shininess = 32.0f;  // highlight exponent: higher is a smaller, glossier spot
    // For closed meshes wound as Primitives::Cube and Sphere are: the faces turned
    // away from the camera are skipped, as they are hidden anyway (half the
    // triangles the driver bins). Off by default, as open or mixed meshes need both.
    // Not while dissolving: the holes show the inside.
    bool cullBackFaces = false;

    // Burning away (engine/fx DissolveEffect animates these on its own copy):
    // above 0 the mesh draws with the dissolve shader, cut away where the noise
    // lies below the amount, with a glowing rim dissolveEdgeWidth wide (in noise
    // units) along the cut. The noise is sampled in the mesh's own space.
    float dissolveAmount = 0;
    float dissolveEdgeWidth = 0.1f;
    Rgba dissolveEdgeColor = Rgba::Hex(0xFF7A1F);
    float dissolveNoiseScale = 1;          // noise repetitions per object unit
    std::shared_ptr<Image> dissolveNoise;  // grey noise, full range; null: nothing is cut before 1

    static std::shared_ptr<Material> Create(Rgba color, Shading shading = Shading::Lit);
    // A copy to change without touching the others that share this one.
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }
};

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    const char* TypeName() const override { return "MeshFilter"; }
};

class MeshRenderer : public Component {
public:
    std::shared_ptr<Material> material;
    int sortingOrder = 0;  // among transparent things

    // World-space box around the MeshFilter's mesh (zero size at the object without one).
    Bounds bounds() const;
    const char* TypeName() const override { return "MeshRenderer"; }
    void DumpFields(nlohmann::json& out) const override;
};

// The one directional light: shines along its transform's forward. Without
// one the renderer lights from the upper left front so meshes still look solid.
class Light : public Component {
public:
    Rgba color = Rgba::White();
    float intensity = 1.0f;
    Rgba ambient = Rgba::Hex(0x5A5670);  // the colour of the unlit side
    // With alpha above 0 the ambient is a hemisphere: `ambient` from the sky above,
    // this colour from below, blended by the surface's facing.
    Rgba groundAmbient = Rgba::Clear();
    float rim = 0.12f;  // brightening of silhouette edges

    static Light* main();
    const char* TypeName() const override { return "Light"; }
};

}  // namespace sandsmash
