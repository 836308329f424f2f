// City areas as data: the buildings (kind, place, footprint, storeys, window
// columns, colours, break force, cool-down), the streets, water, trees and the
// camera, read from assets/citysmash/area<N>.json. A description that cannot be
// read gives one error line naming the file and the field, and the area falls
// back to a built-in one made in code.
#pragma once

#include <string>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"

namespace sandsmash {

enum class BuildingKind { Tower, Block, Warehouse, House, Church, Crane };

struct BuildingPlan {
    BuildingKind kind = BuildingKind::Block;
    Vec2 at;                     // ground position (x, z) of the footprint's centre
    float rotation = 0;          // degrees about the vertical
    Vec2 footprint{6, 6};        // width (x) and depth (z)
    int storeys = 6;
    float storeyHeight = 1.2f;
    int windowColumns = 4;       // windows across the width
    int tiers = 1;               // towers: setbacks
    float roofHeight = 0;        // gables (houses, warehouses, churches)
    Rgba color = Rgba::Hex(0xE8DCC8);
    Rgba roof = Rgba::Hex(0x6B6F80);
    float breakForce = 60;       // impulse (N s) a hit must bring
    float coolDown = 0.5f;       // seconds after creation during which it does not break
};

struct StreetPlan {
    Vec2 from, to;
    float width = 4;
};

struct CityAreaPlan {
    std::string name = "City";
    Rgba skyTop = Rgba::Hex(0x4FA3E8), skyBottom = Rgba::Hex(0xCDEBFF);
    Rgba ground = Rgba::Hex(0x86B86A), street = Rgba::Hex(0x4B4F5C);
    Vec2 groundSize{120, 120};
    std::vector<StreetPlan> streets;
    bool hasWater = false;
    Vec2 waterMin, waterMax;     // a rectangle of sea (x, z)
    std::vector<Vec2> trees;
    std::vector<Vec2> boats;     // on the water, bow toward +x
    Vec3 cameraPosition{0, 16, -42};
    Vec3 cameraTarget{0, 8, 10};
    std::vector<BuildingPlan> buildings;
};

// Parses a description; on failure fills `error` with "<field>: <what>" and
// returns false.
bool ParseCityArea(const std::string& text, CityAreaPlan& out, std::string& error);

// The area's shipped description, or the built-in one with one error line.
CityAreaPlan LoadCityArea(int area);
// Where area descriptions live: $SANDSMASH_ASSET_DIR/citysmash or the repository's.
std::string CityAreaDirectory();
void SetCityAreaDirectory(const std::string& dir);  // tests; empty restores the default

// The areas made in code: the fallbacks (downtown, harbour, old town).
CityAreaPlan BuiltInCityArea(int area);
constexpr int kCityAreaCount = 3;

const char* ToString(BuildingKind kind);

}  // namespace sandsmash
