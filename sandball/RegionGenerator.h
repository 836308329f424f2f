// A block of diggable sand: a grid of fill values (1 full, 0 empty, sand from
// 0.7 up) centred on the region's position, cut by circles (the digging tool,
// circle stamps) and quadrilaterals (rectangle stamps). Every cut hands the
// whole map to the region's MeshGenerator, which rebuilds the mesh and the
// collider. At the start a region may place one of the obstacle sets stored
// under "Prebuilds" inside itself, then applies the stamps below it.
#pragma once

#include <string>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "sandball/MeshGenerator.h"

namespace sandsmash {

class RegionGenerator;

enum class CutterType { Circle = 0, Rectangle = 1 };

// A pre-cut hole, on a child object of a region.
class Stamp : public Component {
public:
    CutterType cutterType = CutterType::Circle;
    float radius = 1;
    Vec2 size{1, 1};

    // Corners of a Rectangle stamp: its size shrunk by 0.7, turned with the stamp.
    Vec3 leftTop() const;
    Vec3 rightTop() const;
    Vec3 rightBottom() const;
    Vec3 leftBottom() const;

    void CutStamp(RegionGenerator& myRegion);

    const char* TypeName() const override { return "Stamp"; }
    void DumpFields(nlohmann::json& out) const override;
};

class RegionGenerator : public Component {
public:
    float scale = 1;
    int width = 0;
    int height = 0;
    bool randomObstacle = false;
    std::vector<std::string> obstacleSets;  // template names
    SandMap map;
    Handle<MeshGenerator> meshGenerator;
    Vec3 offset;

    void Awake() override;
    void Start() override;

    void GenerateMap();
    void FillMap();
    void SpawnObstacles();
    void CutStamps();
    void Cut(Vec3 position, float radius);
    void Cut(Vec3 a, Vec3 b, Vec3 c, Vec3 d);

    static bool RectangleContains(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2 p);
    static float TriangleArea(Vec2 a, Vec2 b, Vec2 c);
    static float RectangleArea(Vec2 a, Vec2 b, Vec2 c, Vec2 d);

    // World point of cell (x, y).
    Vec2 CellPosition(int x, int y) const;
    // Cells at or above the iso level (sand that is drawn and collides).
    int SandCellCount() const;

    const char* TypeName() const override { return "RegionGenerator"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Rebuild();
};

}  // namespace sandsmash
