// Sand-ball levels as data: JSON files under assets/sandball/levels/ (one per
// level scene) and the obstacle sets under assets/sandball/prebuilds.json.
// Positions are world units; in an obstacle set they are relative to the
// centre of the region that places it. A malformed or inconsistent file is
// refused with one error naming the file, the field and the problem.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "sandball/RegionGenerator.h"

namespace sandsmash {

struct StampDef {
    CutterType type = CutterType::Circle;
    Vec2 position;
    float radius = 1;
    Vec2 size{1, 1};
    float angle = 0;  // degrees
};

struct RegionDef {
    Vec2 position;
    int width = 40, height = 40;
    float scale = 0.15f;
    bool randomObstacle = false;
    std::vector<StampDef> stamps;
};

struct BallDef {
    Vec2 position;
    bool preactive = false;
    std::string colors;  // a colour set's name
};

struct SinkDef {
    Vec2 position;
    float radius = 0.6f;
};

struct ObstacleDef {
    enum class Shape { Box, Cross };
    Shape shape = Shape::Box;
    Vec2 position;
    Vec2 size{1, 0.3f};
    float angle = 0;
    float rotate = 0;  // degrees per second; 0 stands still
};

// What an obstacle set places inside a region (positions from its centre).
struct ObstacleSetDef {
    std::string name;
    std::vector<StampDef> stamps;
    std::vector<BallDef> balls;
    std::vector<SinkDef> sinks;
    std::vector<ObstacleDef> obstacles;
};

struct ThemeDef {
    std::vector<Rgba> sand, wall, bg;
};

struct LevelDef {
    std::string source;  // file name, for messages
    std::string name;
    float cameraY = 0;
    float cameraOffset = 1.5f;
    float cutterRadius = 1;
    float waitTimer = 2;
    bool hint = false;  // show the dig-here guide (the first level)
    std::vector<RegionDef> regions;
    std::vector<BallDef> balls;
    std::map<std::string, std::vector<Rgba>> colorSets;
    Rgba inactiveColor = Rgba::Hex(0xB8B4C8);
    Vec2 cup;
    std::vector<SinkDef> sinks;
    std::vector<ObstacleDef> obstacles;
    ThemeDef theme;
    // A way to win, as finger strokes through world points (for tests and the hint).
    std::vector<std::vector<Vec2>> solution;

    // Region geometry shared by the builder: width of the play area in world
    // units, the top of the sand, the bottom of the lowest region.
    float PlayWidth() const;
    float Top() const;
    float Bottom() const;
};

namespace LevelData {

// The folder of the shipped level files.
std::string Directory();
// The file of the level scene at a build index (index 2 is "level01.json").
std::string FileFor(int buildIndex);

// False with `error` set to "<source>: <field>: <problem>".
bool Parse(const std::string& text, const std::string& source, LevelDef& out, std::string& error);
bool Load(const std::string& path, LevelDef& out, std::string& error);

bool ParsePrebuilds(const std::string& text, const std::string& source, std::vector<ObstacleSetDef>& out,
                    std::string& error);

}  // namespace LevelData

// The obstacle sets stored under the resource path "Prebuilds": engine
// templates named "Prebuilds/<set>". Loaded once from the shipped file.
namespace Prebuilds {
inline constexpr const char* kPath = "Prebuilds";
const std::vector<ObstacleSetDef>& Sets();
// Template names of every set, registering them with the running engine first.
std::vector<std::string> TemplateNames();
// Replaces the sets (tests); an empty list means "none stored".
void SetForTesting(std::vector<ObstacleSetDef> sets);
// Back to the shipped file, read again on next use.
void ResetForTesting();
}  // namespace Prebuilds

}  // namespace sandsmash
