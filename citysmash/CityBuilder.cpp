/*
 * Turns building plans and area plans into convex solids, meshes, pictures and scene objects.
 * ShapeOf cuts a plan into convex parts in building space and fills in the surface look;
 * BuildingMesh joins those parts into one mesh, and the caller uses the same parts for colliders
 * and breaking. Facade pictures are painted once per style and kept, and the look's window pitch
 * and plain spot must agree with the tile layout in FacadeImage. BuildScenery works apart from the
 * buildings: it gathers small items into batches by kind and hangs the results under the area's
 * root by name.
 */
#include "citysmash/CityBuilder.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "common/Mat4.h"
#include "engine/render/Primitives.h"

namespace sandsmash {

namespace {

using fracture::ConvexPart;
using fracture::Plane;

// The rectangles in FacadeImage are written for a tile of 32 by 32 pixels, so another size means
// redrawing the styles. With 4 tiles a side the picture is 128 pixels square.
constexpr int kTilePixels = 32;
constexpr int kFacadePixels = kTilePixels * kFacadeTiles;

// An outer roof plane through a point.
Plane Roof(Vec3 normal, Vec3 point) {
    // The normal must have unit length, because the plane's offset is its dot product with a point
    // on the plane.
    const Vec3 n = normal.Normalized();
    return {n, Vec3::Dot(n, point), true, true};
}

// A box trimmed by a gable: the ridge runs along x (slopes face +-z) or along z.
ConvexPart Gabled(Vec3 min, Vec3 max, float eaves, bool ridgeAlongX) {
    ConvexPart p(min, max);
    const float rise = max.y - eaves;
    // A roof without rise stays a plain box, as the two cuts would nearly coincide with its top
    // face.
    if (rise <= 1e-3f) return p;
    if (ridgeAlongX) {
        // Each slope drops the full rise over half the depth, so it meets the wall at the eaves.
        // With z from -3 to 3, eaves at 5 and the top at 7, the normal is (0, 3, 2) and the plane
        // holds both y = 7 at z = 0 and y = 5 at z = 3.
        const float half = (max.z - min.z) * 0.5f, mid = (max.z + min.z) * 0.5f;
        p.cuts.push_back(Roof({0, half, rise}, {0, max.y, mid}));
        p.cuts.push_back(Roof({0, half, -rise}, {0, max.y, mid}));
    } else {
        const float half = (max.x - min.x) * 0.5f, mid = (max.x + min.x) * 0.5f;
        p.cuts.push_back(Roof({rise, half, 0}, {mid, max.y, 0}));
        p.cuts.push_back(Roof({-rise, half, 0}, {mid, max.y, 0}));
    }
    return p;
}

// A square pyramid standing on the box's bottom, apex at the top centre.
ConvexPart Pyramid(Vec3 min, Vec3 max) {
    ConvexPart p(min, max);
    const Vec3 apex{(min.x + max.x) * 0.5f, max.y, (min.z + max.z) * 0.5f};
    const float h = max.y - min.y, hx = (max.x - min.x) * 0.5f, hz = (max.z - min.z) * 0.5f;
    // Going down by h along this plane moves outwards by hx, so the four cuts leave the whole
    // bottom of the box as the base.
    p.cuts.push_back(Roof({h, hx, 0}, apex));
    p.cuts.push_back(Roof({-h, hx, 0}, apex));
    p.cuts.push_back(Roof({0, hz, h}, apex));
    p.cuts.push_back(Roof({0, hz, -h}, apex));
    return p;
}

Rgba Mix(Rgba a, Rgba b, float t) { return Rgba::Lerp(a, b, t); }

// Both outcomes draw two random values, one to choose and one to tint, so a changed litShare does
// not shift the sequence for the windows after it.
Rgba Glass(RandomSource& rng, Rgba dark, float litShare) {
    if (rng.Value() < litShare) return Mix(Rgba::Hex(0xFFE7A8), Rgba::Hex(0xFFF6D8), rng.Value());
    return Mix(dark, Rgba::Hex(0x9FC3E0), rng.Value() * 0.35f);
}

// The upper bounds are left out: x from 3 to 30 paints 27 pixels.
void FillRect(Image& img, int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.SetPixel(x, y, c);
}

}  // namespace

FacadeStyle StyleOf(BuildingKind kind) {
    switch (kind) {
        case BuildingKind::Tower: return FacadeStyle::Glass;
        case BuildingKind::Block: return FacadeStyle::Office;
        case BuildingKind::Warehouse: return FacadeStyle::Brick;
        case BuildingKind::House: return FacadeStyle::House;
        case BuildingKind::Church: return FacadeStyle::Church;
        case BuildingKind::Crane: return FacadeStyle::Plain;
    }
    // Reached only by a value outside the enum.
    return FacadeStyle::Office;
}

// The footprint's centre lies at x = z = 0 and the ground at y = 0. The plan's position and
// rotation are not applied here; the caller puts them on the object.
BuildingShape ShapeOf(const BuildingPlan& plan) {
    BuildingShape s;
    s.style = StyleOf(plan.kind);
    const float w = plan.footprint.x, d = plan.footprint.y;
    const float sh = plan.storeyHeight;
    const float h = plan.storeys * sh;
    // At least one column, since the bay width divides by it. A front 6 wide with 4 columns has
    // bays of 1.5.
    const int columns = std::max(1, plan.windowColumns);
    const float bay = w / columns;
    switch (plan.kind) {
        case BuildingKind::Tower:
        case BuildingKind::Block: {
            // Setbacks: each tier two windows narrower, on whole storeys.
            const int tiers = std::clamp(plan.tiers, 1, std::max(1, std::min(4, (columns + 1) / 2)));
            // Row tiers - 1 applies, and each row adds up to 1. With 5 columns, 3 tiers and 10
            // storeys, the tiers get 5, 3 and the remaining 2 storeys.
            const float shares[4][4] = {{1}, {0.62f, 0.38f}, {0.5f, 0.3f, 0.2f}, {0.4f, 0.25f, 0.2f, 0.15f}};
            int used = 0;
            for (int t = 0; t < tiers; ++t) {
                // The last tier takes what is left, so rounding the shares cannot change the
                // total.
                int floors = t + 1 == tiers ? plan.storeys - used
                                            : std::max(1, static_cast<int>(std::lround(plan.storeys * shares[tiers - 1][t])));
                // Holds back one storey for each tier still to come: 3 storeys in 3 tiers would
                // round the first share to 2, and this cuts it to 1.
                floors = std::min(floors, plan.storeys - used - (tiers - 1 - t));
                if (floors <= 0) break;
                // Whole bays are taken off, so window columns stay in step from tier to tier: 5
                // columns of 1.2 give widths of 6, 3.6 and 1.2. The depth shrinks in the same
                // ratio.
                const float tw = bay * std::max(1, columns - 2 * t);
                const float td = d * tw / w;
                s.parts.emplace_back(Vec3{-tw / 2, used * sh, -td / 2}, Vec3{tw / 2, (used + floors) * sh, td / 2});
                used += floors;
            }
            // A plant room on the roof of taller towers.
            if (plan.kind == BuildingKind::Tower && plan.storeys >= 10) {
                // This box stands above h and so adds to the building's height: 12 storeys of 1.2
                // end at 14.4, and the room's top at 15.36.
                const float pw = std::min(w, d) * 0.3f;
                s.parts.emplace_back(Vec3{-pw / 2, h, -pw / 2}, Vec3{pw / 2, h + sh * 0.8f, pw / 2});
            }
            break;
        }
        case BuildingKind::Warehouse:
        case BuildingKind::House: {
            // A positive roofHeight in the plan wins. Otherwise the rise follows the depth: 6 deep
            // gives 2.7 for a house and 0.9 for a warehouse.
            const float rise = plan.roofHeight > 0 ? plan.roofHeight : (plan.kind == BuildingKind::House ? d * 0.45f : d * 0.15f);
            s.parts.push_back(Gabled({-w / 2, 0, -d / 2}, {w / 2, h + rise, d / 2}, h, true));
            break;
        }
        case BuildingKind::Church: {
            // Nave along z with the tower at its front (-z) and a spire on the tower.
            const float tw = std::min(w * 0.6f, d * 0.4f);
            // For a footprint of 6 by 12 the tower is 3.6 wide, the default rise is 3 and the nave
            // begins at z = -2.4. The nave starts where the tower ends, so the two solids share a
            // plane instead of overlapping.
            const float rise = plan.roofHeight > 0 ? plan.roofHeight : w * 0.5f;
            const float front = -d / 2 + tw;
            s.parts.push_back(Gabled({-w / 2, 0, front}, {w / 2, h + rise, d / 2}, h, false));
            // The tower is measured from the nave's ridge, so it stands clear of the roof whatever
            // roofHeight says. A ridge at 7.8 gives a tower of 10.14.
            const float towerTop = (h + rise) * 1.3f;
            s.parts.emplace_back(Vec3{-tw / 2, 0, -d / 2}, Vec3{tw / 2, towerTop, front});
            s.parts.push_back(Pyramid({-tw / 2, towerTop, -d / 2}, {tw / 2, towerTop + tw * 1.8f, front}));
            break;
        }
        case BuildingKind::Crane: {
            // Mast, jib reaching over the quay, counter-jib with its weight, cab.
            const float m = std::max(0.6f, w * 0.5f);
            // The crane's boxes meet at faces without overlapping: the mast ends at h, where both
            // jibs begin, and the weight and cab hang below h outside the mast. At h = 20 the jib
            // reaches to z = -14.
            s.parts.emplace_back(Vec3{-m / 2, 0, -m / 2}, Vec3{m / 2, h, m / 2});
            s.parts.emplace_back(Vec3{-m / 2, h, -h * 0.7f}, Vec3{m / 2, h + m * 0.7f, m / 2});
            s.parts.emplace_back(Vec3{-m / 2, h, m / 2}, Vec3{m / 2, h + m * 0.7f, m / 2 + h * 0.25f});
            s.parts.emplace_back(Vec3{-m * 0.9f, h - m * 1.4f, m / 2 + h * 0.15f}, Vec3{m * 0.9f, h, m / 2 + h * 0.25f});
            s.parts.emplace_back(Vec3{m / 2, h - m * 1.2f, -m / 2}, Vec3{m * 1.6f, h, m / 2});
            break;
        }
    }
    s.look.facade = plan.color;
    s.look.roof = plan.roof;
    // Broken faces are mostly a fixed grey, with 12 percent of the facade colour so that rubble
    // still hints at its building.
    s.look.inner = Mix(Rgba::Hex(0x6F6A66), plan.color, 0.12f);
    s.look.bottom = Rgba::Hex(0x4A4644);
    // Bay and storey give the size of one window cell in world units, while tiles says how many
    // cells the picture holds each way.
    s.look.bay = bay;
    s.look.storey = sh;
    s.look.tiles = {float(kFacadeTiles), float(kFacadeTiles)};
    // The centre of the second pixel in each direction, 1.5 / 128. It is the middle of the 3 by 3
    // white corner painted by FacadeImage, so bilinear filtering picks up no window colour.
    s.look.plainUv = {1.5f / kFacadePixels, 1.5f / kFacadePixels};
    // Takes the top of each part's box, so a spire, plant room or jib counts as well as the walls.
    for (const ConvexPart& p : s.parts) s.height = std::max(s.height, p.max.y);
    return s;
}

std::shared_ptr<Image> FacadeImage(FacadeStyle style) {
    // One slot per FacadeStyle, indexed by its value, so a new style needs a larger array. Callers
    // share the returned picture, and a change to it would show on each building of that style.
    static std::shared_ptr<Image> cache[6];
    auto& slot = cache[static_cast<int>(style)];
    if (slot) return slot;
    auto img = std::make_shared<Image>(kFacadePixels, kFacadePixels);
    img->name = "Facade";
    // The picture holds only 4 by 4 windows, so larger walls depend on it repeating.
    img->wrapMode = WrapMode::Repeat;
    img->filterMode = FilterMode::Bilinear;
    // The seed depends on the style alone, so the pattern of lit windows is the same on each run.
    RandomSource rng(0xFACADEu + static_cast<uint32_t>(style));
    FillRect(*img, 0, 0, kFacadePixels, kFacadePixels, Rgba::White());
    for (int ty = 0; ty < kFacadeTiles; ++ty)
        for (int tx = 0; tx < kFacadeTiles; ++tx) {
            const int x = tx * kTilePixels, y = ty * kTilePixels;
            switch (style) {
                case FacadeStyle::Glass: {
                    // Stopping short of the tile's edges leaves a frame of 5 pixels between
                    // neighbouring panes: 2 on one side and 3 on the other.
                    FillRect(*img, x + 3, y + 3, x + 30, y + 30, Glass(rng, Rgba::Hex(0x36557A), 0.18f));
                    // Drawn after the pane, which would otherwise cover it.
                    FillRect(*img, x + 16, y + 3, x + 17, y + 30, Rgba::Hex(0xD5DCE4));  // mullion
                    break;
                }
                case FacadeStyle::Office: {
                    FillRect(*img, x + 6, y + 9, x + 26, y + 27, Glass(rng, Rgba::Hex(0x3A4C63), 0.25f));
                    FillRect(*img, x + 5, y + 7, x + 27, y + 9, Rgba::Hex(0xC9C6C0));  // sill
                    break;
                }
                case FacadeStyle::Brick: {
                    // Joints run along each fourth row and each eighth column, and odd courses
                    // shift by 4 pixels. Row 5 lies in course 1 and has upright joints at 4, 12,
                    // 20 and 28; row 9 lies in course 2 and has them at 0, 8, 16 and 24.
                    for (int py = 3; py < kTilePixels; ++py)
                        for (int px = 0; px < kTilePixels; ++px)
                            if (py % 4 == 0 || (px + (py / 4) % 2 * 4) % 8 == 0)
                                img->SetPixel(x + px, y + py, Rgba::Hex(0xE6E0DA));
                    // Window rows and loading-door rows alternate up the wall.
                    if (ty % 2 == 0) {
                        FillRect(*img, x + 7, y + 17, x + 25, y + 28, Rgba::Hex(0xF4F1EC));
                        FillRect(*img, x + 8, y + 18, x + 24, y + 27, Glass(rng, Rgba::Hex(0x2F3A46), 0.12f));
                    } else {
                        FillRect(*img, x + 4, y + 3, x + 28, y + 24, Rgba::Hex(0x8E949C));  // loading door
                        for (int py = y + 5; py < y + 24; py += 3) FillRect(*img, x + 4, py, x + 28, py + 1, Rgba::Hex(0x6F757E));
                    }
                    break;
                }
                case FacadeStyle::House: {
                    FillRect(*img, x + 10, y + 8, x + 22, y + 26, Glass(rng, Rgba::Hex(0x3D5068), 0.3f));
                    // The two white bars must follow the pane to divide it into four.
                    FillRect(*img, x + 15, y + 8, x + 17, y + 26, Rgba::White());
                    FillRect(*img, x + 10, y + 16, x + 22, y + 18, Rgba::White());
                    FillRect(*img, x + 6, y + 8, x + 10, y + 26, Rgba::Hex(0x5C7D5A));   // shutters
                    FillRect(*img, x + 22, y + 8, x + 26, y + 26, Rgba::Hex(0x5C7D5A));
                    FillRect(*img, x + 5, y + 6, x + 27, y + 8, Rgba::Hex(0xD8D2C8));
                    break;
                }
                case FacadeStyle::Church: {
                    const Rgba stained[] = {Rgba::Hex(0x3B5BA5), Rgba::Hex(0xA53B4E), Rgba::Hex(0xD9A63B),
                                            Rgba::Hex(0x3B8A6A)};
                    for (int py = 4; py < 29; ++py)
                        for (int px = 11; px < 21; ++px) {
                            // Measured from pixel centres to the arch's centre at (16, 23), with a
                            // radius of 5. At (11, 27) the squares add up to 40.5 and the wall
                            // stays white; at (15, 27) they add up to 20.5 and the glass is drawn.
                            const float cx = px + 0.5f - 16, cy = py + 0.5f - 23;
                            if (py >= 23 && cx * cx + cy * cy > 25) continue;  // the arch
                            // Cells of 3 by 4 pixels step through the colours, and adding tx makes
                            // neighbouring windows start on different ones.
                            const Rgba c = stained[(px / 3 + py / 4 + tx) % 4];
                            img->SetPixel(x + px, y + py, Mix(c, Rgba::Hex(0x1E2240), 0.35f));
                        }
                    break;
                }
                case FacadeStyle::Plain:
                    if ((tx + ty) % 2 == 0) FillRect(*img, x + 4, y + 4, x + 28, y + 6, Rgba::Hex(0xE4E0D6));
                    break;
            }
            // Painted last in the tile so that no motif can cover the spot that look.plainUv
            // points to.
            FillRect(*img, x, y, x + 3, y + 3, Rgba::White());  // the plain spot inner faces sample
        }
    img->Apply();
    slot = img;
    return slot;
}

// Each call makes a new material around the shared picture, so callers wanting one material for
// many buildings must keep it themselves. The white base leaves the colour to the mesh's vertices.
std::shared_ptr<Material> FacadeMaterial(FacadeStyle style) {
    auto m = Material::Create(Rgba::White());
    m->name = "Facade";
    m->mainTexture = FacadeImage(style);
    m->specular = style == FacadeStyle::Glass ? 0.45f : 0.12f;
    return m;
}

// Appends each part to the same arrays, giving one mesh for the whole building. A part that yields
// no polytope is left out, and MakeBuilding applies the same test to its colliders.
std::shared_ptr<Mesh> BuildingMesh(const BuildingShape& shape) {
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<Rgba> c;
    std::vector<int> tri;
    for (const ConvexPart& part : shape.parts) {
        fracture::ConvexPiece whole;
        if (fracture::PartPolytope(part, whole)) fracture::AppendPolytope(whole, part, shape.look, {}, v, n, uv, c, tri);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Building";
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUVs(std::move(uv));
    mesh->SetColors(std::move(c));
    mesh->SetTriangles(std::move(tri));
    mesh->RecalculateBounds();
    return mesh;
}

// Yaw comes from the horizontal direction and pitch from the height, with no roll. A forward of
// (0, -1, 1) gives yaw 0 and pitch 45, so positive pitch looks down. A vector of nearly no length
// has no direction and gives the identity.
Quat LookRotation(Vec3 forward) {
    const float len = forward.Length();
    if (len < 1e-6f) return Quat::Identity();
    const Vec3 d = forward / len;
    const float yaw = std::atan2(d.x, d.z) * 180.0f / 3.14159265f;
    // Rounding can push the value just past 1, where asin has no result.
    const float pitch = std::asin(std::clamp(-d.y, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
    return Quat::Euler(pitch, yaw, 0);
}

namespace {

GameObject* Solid(GameObject* root, const char* name, std::shared_ptr<Mesh> mesh, Rgba color, Vec3 pos,
                  Vec3 scale = Vec3::One(), Quat rot = Quat::Identity(), float specular = 0.1f) {
    GameObject* go = GameObject::Create(name, root);
    go->transform.localPosition = pos;
    go->transform.localScale = scale;
    go->transform.localRotation = rot;
    go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->material = Material::Create(color);
    mr->material->specular = specular;
    return go;
}

}  // namespace

namespace {

// Many small static things in one mesh: one object and one draw call, colours per vertex.
struct Batch {
    // v, n and c run in parallel, one entry per vertex, and t holds indices into them.
    std::vector<Vec3> v, n;
    std::vector<Rgba> c;
    std::vector<int> t;

    void Add(const Mesh& mesh, Vec3 pos, Vec3 scale, Quat rot, Rgba color) {
        const Mat4 m = Mat4::TRS(pos, rot, scale);
        // Indices in the added mesh start at 0, so they are shifted by the vertices already here:
        // with 24 present, its index 3 becomes 27.
        const int base = static_cast<int>(v.size());
        const auto& mv = mesh.vertices();
        const auto& mn = mesh.normals();
        for (size_t i = 0; i < mv.size(); ++i) {
            v.push_back(m.MultiplyPoint(mv[i]));
            // Normals of a scaled shape: by the inverse scale, then turned.
            const Vec3 q = i < mn.size() ? mn[i] : Vec3::Up();
            // Each component of scale must be non-zero. Stretching by (2, 1, 1) turns a slope's
            // normal (1, 1, 0) towards (0.5, 1, 0), which stays upright to the stretched surface.
            n.push_back((rot * Vec3{q.x / scale.x, q.y / scale.y, q.z / scale.z}).Normalized());
            c.push_back(color);
        }
        for (int i : mesh.triangles()) t.push_back(base + i);
    }

    // Moves the arrays into the mesh, so a batch is made once and not added to afterwards. The
    // white material lets the vertex colours show.
    GameObject* Make(GameObject* root, const char* name, float specular = 0.1f) {
        auto mesh = std::make_shared<Mesh>();
        mesh->name = name;
        mesh->SetVertices(std::move(v));
        mesh->SetNormals(std::move(n));
        mesh->SetColors(std::move(c));
        mesh->SetTriangles(std::move(t));
        mesh->RecalculateBounds();
        return Solid(root, name, mesh, Rgba::White(), {}, Vec3::One(), Quat::Identity(), specular);
    }
};

}  // namespace

// Child names matter here: MakeArea looks up "Ground" and "SeaBed" to give them colliders.
void BuildScenery(const CityAreaPlan& area, GameObject* root) {
    const auto cube = Primitives::Cube(1);
    const float gx = area.groundSize.x, gz = area.groundSize.y;
    float groundMinZ = -gz / 2;
    if (area.hasWater) {
        // The sea lies on the -z side and the ground starts at its far edge, keeping a depth of at
        // least 1. With a ground depth of 120 and waterMax.y at -10, the ground is 70 deep and
        // centred at z = 25.
        groundMinZ = std::clamp(area.waterMax.y, -gz / 2, gz / 2 - 1);
        const Vec2 lo = area.waterMin, hi = area.waterMax;
        // The surface ends up at y = -0.8, below the ground's top at 0, and the boats are placed
        // at that same height.
        Solid(root, "Water", cube, Rgba::Hex(0x2B77AE), {(lo.x + hi.x) / 2, -0.9f, (lo.y + hi.y) / 2},
              {hi.x - lo.x, 0.2f, hi.y - lo.y}, Quat::Identity(), 0.8f);
        // Sea bed, so pieces falling in have somewhere dark to land.
        Solid(root, "SeaBed", cube, Rgba::Hex(0x1D4E73), {(lo.x + hi.x) / 2, -3.1f, (lo.y + hi.y) / 2},
              {hi.x - lo.x, 0.2f, hi.y - lo.y});
    }
    const float groundDepth = gz / 2 - groundMinZ;
    Solid(root, "Ground", cube, area.ground, {0, -0.5f, groundMinZ + groundDepth / 2}, {gx, 1, groundDepth});

    const Rgba sidewalk = Rgba::Hex(0xC9C4BA);
    Batch roads;
    for (const StreetPlan& s : area.streets) {
        const Vec2 d = s.to - s.from;
        const float len = d.Length();
        // A street without length has no direction, and the division by len below would fail.
        if (len < 0.01f) continue;
        // The y of a Vec2 is the world's z. The cube's z side is turned along the street, so one
        // running towards +x gets 90 degrees.
        const Quat rot = Quat::AngleAxis(std::atan2(d.x, d.y) * 180.0f / 3.14159265f, Vec3::Up());
        const Vec3 mid{(s.from.x + s.to.x) / 2, 0, (s.from.y + s.to.y) / 2};
        // The layers' tops lie at 0.04 for the sidewalk, 0.065 for the street and 0.08 for the
        // dashes, so none flickers through another. The sidewalk shows 1.2 on each side.
        roads.Add(*cube, mid + Vec3{0, 0.02f, 0}, {s.width + 2.4f, 0.04f, len + 2.4f}, rot, sidewalk);
        roads.Add(*cube, mid + Vec3{0, 0.045f, 0}, {s.width, 0.04f, len}, rot, area.street);
        // Dashed centre line.
        const Vec3 dir = Vec3{d.x, 0, d.y} / len;
        // Dashes are 1.5 long and start 4 apart. A street of 12 gets them at 2, 6 and 10, the last
        // ending at 11.5.
        for (float t = 2; t + 1.5f < len; t += 4) {
            const Vec3 at = Vec3{s.from.x, 0.07f, s.from.y} + dir * (t + 0.75f);
            if (std::abs(at.x) > 90 || std::abs(at.z) > 90) continue;  // too far off to see
            roads.Add(*cube, at, {0.18f, 0.02f, 1.5f}, rot, Rgba::Hex(0xF4F1E6));
        }
    }
    if (!roads.v.empty()) roads.Make(root, "Streets");

    const auto trunk = Primitives::Cylinder(0.18f, 1.4f, 10);
    const auto crown = Primitives::Sphere(1.0f, 12, 8);
    // A fixed seed gives the same scenery each time. Trees draw from it before the clouds do, so
    // adding a tree also moves the clouds.
    RandomSource rng(0x7EE5u);
    Batch trees;
    for (const Vec2& t : area.trees) {
        const float s = rng.Range(0.8f, 1.25f);
        // The trunk is 1.4 tall and its centre sits at 0.7, both times s, so its foot stays on the
        // ground at any size.
        trees.Add(*trunk, {t.x, 0.7f * s, t.y}, {s, s, s}, Quat::Identity(), Rgba::Hex(0x7A5A3C));
        const Rgba leaf = Rgba::Lerp(Rgba::Hex(0x3F9A4A), Rgba::Hex(0x6CBF4F), rng.Value());
        trees.Add(*crown, {t.x, 1.9f * s, t.y}, {1.2f * s, 1.35f * s, 1.2f * s}, Quat::Identity(), leaf);
    }
    if (!trees.v.empty()) trees.Make(root, "Trees");

    // Boats: a hull, a deck house and a funnel, in a few liveries.
    const Rgba hulls[] = {Rgba::Hex(0xC0392B), Rgba::Hex(0x2C3E50), Rgba::Hex(0x1F7A8C), Rgba::Hex(0xE9E4D8)};
    Batch boats;
    for (size_t i = 0; i < area.boats.size(); ++i) {
        const Vec3 at{area.boats[i].x, -0.8f, area.boats[i].y};
        // Lengths cycle through 7, 9.5 and 12 while the colours cycle through four, so the same
        // pair returns only after twelve boats.
        const float len = 7 + float(i % 3) * 2.5f;
        boats.Add(*cube, at + Vec3{0, 0.5f, 0}, {len, 1.4f, 2.6f}, Quat::Identity(), hulls[i % 4]);
        boats.Add(*cube, at + Vec3{0, 1.25f, 0}, {len * 0.98f, 0.12f, 2.5f}, Quat::Identity(), Rgba::Hex(0xB08A5A));
        boats.Add(*cube, at + Vec3{-len * 0.18f, 1.9f, 0}, {len * 0.32f, 1.3f, 1.9f}, Quat::Identity(), Rgba::Hex(0xF4F1EA));
        boats.Add(*trunk, at + Vec3{-len * 0.18f, 2.9f, 0}, {2.2f, 0.9f, 2.2f}, Quat::Identity(), Rgba::Hex(0xE8553E));
    }
    if (!boats.v.empty()) boats.Make(root, "Boats", 0.3f);

    // Sky dome: a sphere around everything, coloured by height, not lit.
    auto dome = Primitives::Sphere(600, 24, 16);
    std::vector<Rgba> colors;
    colors.reserve(dome->vertices().size());
    for (const Vec3& p : dome->vertices()) {
        // The top colour is reached at about y = 273 on a dome of 600, and points below the
        // horizon keep the bottom colour. The square root makes the change quickest near the
        // horizon.
        const float t = std::clamp(p.y / 600.0f * 2.2f, 0.0f, 1.0f);
        colors.push_back(Rgba::Lerp(area.skyBottom, area.skyTop, std::sqrt(t)));
    }
    dome->SetColors(std::move(colors));
    GameObject* sky = Solid(root, "Sky", dome, Rgba::White(), {0, 0, 0});
    sky->GetComponent<MeshRenderer>()->material->shading = Material::Shading::Unlit;

    // A few soft clouds far behind the city, three puffs each.
    const auto puff = Primitives::Sphere(1, 14, 8);
    Batch clouds;
    for (int c = 0; c < 7; ++c) {
        const Vec3 at{rng.Range(-160.0f, 160.0f), rng.Range(45.0f, 85.0f), rng.Range(150.0f, 260.0f)};
        for (int k = 0; k < 3; ++k) {
            const float r = rng.Range(7.0f, 12.0f);
            // Puffs sit 1.1 r apart but are 1.4 r wide to each side, so they merge into one cloud
            // with a raised middle.
            clouds.Add(*puff, at + Vec3{(k - 1) * r * 1.1f, (k == 1 ? r * 0.35f : 0), 0}, {r * 1.4f, r * 0.75f, r},
                       Quat::Identity(), Rgba::White());
        }
    }
    GameObject* cloudGo = clouds.Make(root, "Clouds");
    cloudGo->GetComponent<MeshRenderer>()->material->shading = Material::Shading::Unlit;
}

}  // namespace sandsmash
