/*
 * Keeps a grid of sand values and carves holes into it, handing the whole grid to the mesh
 * generator after each carving call. Awake finds that generator and works out the centring offset.
 * Start then fills the grid, may place an obstacle set as a child, and applies the stamps last, so
 * that stamps inside the placed set can be found too. Both Cut overloads work on the same map and
 * only ever lower its values, so holes can overlap in any order.
 */
#include "sandball/RegionGenerator.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "sandball/GameManager.h"
#include "sandball/LevelData.h"

namespace sandsmash {

// ---------------------------------------------------------------- stamps

namespace {
// A size.x of 2 puts the corners 0.7 to each side of the centre instead of 1.
constexpr float kShrink = 0.7f;
}

Vec3 Stamp::leftTop() const {
    const Transform& t = transform();
    return t.position() + (t.up() * (size.y / 2) - t.right() * (size.x / 2)) * kShrink;
}
Vec3 Stamp::rightTop() const {
    const Transform& t = transform();
    return t.position() + (t.right() * (size.x / 2) + t.up() * (size.y / 2)) * kShrink;
}
Vec3 Stamp::rightBottom() const {
    const Transform& t = transform();
    return t.position() + (t.right() * (size.x / 2) - t.up() * (size.y / 2)) * kShrink;
}
Vec3 Stamp::leftBottom() const {
    const Transform& t = transform();
    return t.position() + (-t.up() * (size.y / 2) - t.right() * (size.x / 2)) * kShrink;
}

void Stamp::CutStamp(RegionGenerator& myRegion) {
    // The corners go round the outline in order, because RectangleContains treats neighbouring
    // arguments as edges. The circle radius is passed without the shrink.
    if (cutterType == CutterType::Circle) myRegion.Cut(transform().position(), radius);
    else myRegion.Cut(leftTop(), rightTop(), rightBottom(), leftBottom());
}

void Stamp::DumpFields(nlohmann::json& out) const {
    out["cutterType"] = cutterType == CutterType::Circle ? "Circle" : "Rectangle";
    out["radius"] = radius;
    out["size"] = {size.x, size.y};
}

// ---------------------------------------------------------------- region

void RegionGenerator::Awake() {
    meshGenerator = Handle<MeshGenerator>(GetComponent<MeshGenerator>());
    // Half the span between the first and last cell centres. With width 10 and scale 0.5 it is
    // 2.25, so cells run from -2.25 to 2.25 around the region.
    offset = {width * scale / 2 - scale / 2, height * scale / 2 - scale / 2, -scale};
    if (randomObstacle) obstacleSets = Prebuilds::TemplateNames();
}

void RegionGenerator::Start() {
    GenerateMap();
    if (randomObstacle) SpawnObstacles();
    CutStamps();
}

void RegionGenerator::GenerateMap() {
    map.Resize(width, height);
    FillMap();
    Rebuild();
}

void RegionGenerator::FillMap() {
    // The outermost ring starts empty, so sand never touches the grid's edge: a 5 by 4 grid starts
    // with 3 by 2 full cells.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            map.at(x, y) = (x == 0 || x == width - 1 || y == 0 || y == height - 1) ? 0.0f : 1.0f;
}

void RegionGenerator::SpawnObstacles() {
    // The level number and the region's height pick the set, the same every time.
    const int level = GameManager::Instance() ? GameManager::Instance()->level : 0;
    const int y = static_cast<int>(transform().position().y);  // truncated toward zero
    // Seeding comes before the empty check, so the generator is reset even when no set is placed.
    // Level 2 at height 3.9 gives seed 5.
    Random::InitState(static_cast<uint32_t>(level + y));
    if (obstacleSets.empty()) return;
    const int index = Random::Range(0, static_cast<int>(obstacleSets.size()));
    Engine::Current()->Instantiate(obstacleSets[index], transform().position(), Quat::Identity(), gameObject());
}

void RegionGenerator::CutStamps() {
    // Each stamp goes through Cut and so costs one full rebuild.
    for (Stamp* s : gameObject()->GetComponentsInChildren<Stamp>(false))
        if (s->isActiveAndEnabled()) s->CutStamp(*this);
}

Vec2 RegionGenerator::CellPosition(int x, int y) const {
    const Vec3 P = transform().position();
    return {P.x - offset.x + scale * x, P.y - offset.y + scale * y};
}

void RegionGenerator::Cut(Vec3 position, float radius) {
    const Vec3 P = transform().position();
    // The centre measured from cell (0, 0), the reverse of CellPosition; z plays no part.
    const Vec2 q{position.x + offset.x - P.x, position.y + offset.y - P.y};
    // Cells are touched only while the map matches the configured size, which GenerateMap
    // establishes.
    if (map.width == width && map.height == height) {
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const float d = Vec2::Distance(q, {scale * x, scale * y});
                // No distance is below a zero or negative radius, so the division never sees one.
                if (d < radius) {
                    const float v = d / radius;
                    float& cell = map.at(x, y);
                    // Values rise from 0 at the centre to 1 at the rim, and the lower one wins, so
                    // a new cut cannot refill an older hole. With radius 2, a full cell at
                    // distance 1 drops to 0.5.
                    if (v < cell) cell = v;
                }
            }
        }
    }
    Rebuild();
}

void RegionGenerator::Cut(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    if (map.width == width && map.height == height) {
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                if (RectangleContains(a.XY(), b.XY(), c.XY(), d.XY(), CellPosition(x, y))) map.at(x, y) = 0;
    }
    Rebuild();
}

void RegionGenerator::Rebuild() {
    if (MeshGenerator* mg = meshGenerator.Get()) mg->GenerateMesh(map, scale);
}

// The absolute value makes the winding irrelevant: (0,0), (4,0), (0,3) gives 12 / 2 = 6.
float RegionGenerator::TriangleArea(Vec2 a, Vec2 b, Vec2 c) {
    return std::fabs((a.x * b.y - b.x * a.y) + (b.x * c.y - c.x * b.y) + (c.x * a.y - a.x * c.y)) / 2;
}

float RegionGenerator::RectangleArea(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    // The quadrilateral's own area with a little room for rounding, so a point
    // inside (whose four triangles add up to exactly that) is never refused.
    const float area = TriangleArea(a, b, c) + TriangleArea(a, c, d);
    return area * 1.0001f + 1e-6f;
}

// Joins p to the four corners and compares areas. In a unit square the centre gives 4 × 0.25 = 1
// and passes; a point one unit outside a side, level with its middle, gives 2 and fails.
bool RegionGenerator::RectangleContains(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2 p) {
    const float sum = TriangleArea(a, p, d) + TriangleArea(d, p, c) + TriangleArea(c, p, b) + TriangleArea(p, b, a);
    return sum < RectangleArea(a, b, c, d);
}

int RegionGenerator::SandCellCount() const {
    int n = 0;
    for (float v : map.values) n += v >= MeshGenerator::isoLevel;
    return n;
}

void RegionGenerator::DumpFields(nlohmann::json& out) const {
    out["width"] = width;
    out["height"] = height;
    out["scale"] = scale;
    out["randomObstacle"] = randomObstacle;
    out["obstacleSets"] = obstacleSets.size();
    out["sandCells"] = SandCellCount();
}

}  // namespace sandsmash
