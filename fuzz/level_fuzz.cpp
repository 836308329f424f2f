// Sand-ball level and obstacle-set files. An input whose first byte is even
// is the file's text as it is. One whose first byte is odd describes a level
// that the target writes out: regions, stamps, balls or 40x40 ball blocks,
// sinks, obstacles and solution points repeated up to 32767 times (1,000 in
// all), past every limit and asking for millions of balls or cells -- what a
// 64 KB input could not spell out as text. Whatever is read must lie within
// the limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/Limits.h"
#include "fuzz/FuzzSupport.h"
#include "sandball/LevelData.h"

using namespace sandsmash;
using nlohmann::json;

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    // Small counts take one byte, large ones two. All counts together stay
    // within a budget, so a document stays a few megabytes.
    size_t Count() {
        const uint8_t b = Next();
        const size_t n = std::min(budget_, b < 128 ? size_t{b} : (size_t(b & 127) << 8) | Next());
        budget_ -= n;
        return n;
    }
    double Unit() { return Next() / 255.0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    size_t budget_ = 1000;
};

json Stamps(Bytes& in) {
    json list = json::array();
    const size_t n = in.Count();
    const json stamp = in.Next() & 1 ? json{{"type", "rectangle"}, {"at", {0, 1}}, {"size", {1, 0.5}}}
                                     : json{{"type", "circle"}, {"at", {0, 1}}, {"radius", 0.2 + in.Unit()}};
    for (size_t i = 0; i < n; ++i) list.push_back(stamp);
    return list;
}

json Balls(Bytes& in) {
    json list = json::array();
    const size_t n = in.Count();
    const bool grid = in.Next() & 1;
    const json ball = grid ? json{{"grid", {-0.5, 1}}, {"cols", 1 + in.Next() % 40}, {"rows", 1 + in.Next() % 40},
                                  {"spacing", 0.1}}
                           : json{{"at", {0, 1}}};
    for (size_t i = 0; i < n; ++i) list.push_back(ball);
    return list;
}

std::string Describe(Bytes& in) {
    json level = {{"colorSets", {{"default", {"#FF0000"}}}},
                  {"cup", {0, -400}},
                  {"theme", {{"sand", {"#FFFFFF"}}, {"wall", {"#000000"}}, {"bg", {"#808080"}}}}};
    json regions = json::array();
    const size_t nRegions = in.Count();
    json region = {{"at", {0, 0}}, {"width", 3 + in.Next() % 198}, {"height", 3 + in.Next() % 198},
                   {"scale", 0.01 + 0.04 * in.Unit()}, {"randomObstacle", bool(in.Next() & 1)}};
    const json stamps = Stamps(in);
    // The first region carries the stamps.
    for (size_t i = 0; i < nRegions; ++i) {
        regions.push_back(region);
        if (i == 0) regions.back()["stamps"] = stamps;
    }
    level["regions"] = regions;
    level["balls"] = Balls(in);
    json sinks = json::array(), obstacles = json::array();
    for (size_t i = 0, n = in.Count(); i < n; ++i) sinks.push_back({{"at", {0, -1}}});
    for (size_t i = 0, n = in.Count(); i < n; ++i) obstacles.push_back({{"at", {0, -2}}, {"rotate", 10}});
    level["sinks"] = sinks;
    level["obstacles"] = obstacles;
    json stroke = json::array();
    for (size_t i = 0, n = in.Count(); i < n; ++i) stroke.push_back({0, 0});
    level["solution"] = json::array({stroke});
    // The same lists as one obstacle set, then as many plain sets as the next count.
    json sets = json::array(
        {{{"name", "S"}, {"stamps", stamps}, {"balls", level["balls"]}, {"sinks", sinks}, {"obstacles", obstacles}}});
    for (size_t i = 0, n = in.Count(); i < n; ++i) sets.push_back({{"name", "T"}});
    level["sets"] = sets;
    return level.dump();
}

void Require(bool within) {
    if (!within) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    std::string text;
    if (size > 0 && (data[0] & 1)) {
        Bytes in(data + 1, size - 1);
        text = Describe(in);
    } else {
        text = fuzz::Text(data, size);
    }
    LevelDef level;
    std::string error;
    if (LevelData::Parse(text, "fuzz.json", level, error)) {
        Require(level.regions.size() <= limits::kMaxLevelRegions);
        int64_t cells = 0;
        size_t stamps = 0;
        for (const RegionDef& r : level.regions) {
            cells += int64_t{r.width} * r.height;
            stamps += r.stamps.size();
        }
        Require(cells <= limits::kMaxLevelCells && stamps <= limits::kMaxLevelStamps);
        Require(level.balls.size() <= limits::kMaxLevelBalls && level.sinks.size() <= limits::kMaxLevelSinks &&
                level.obstacles.size() <= limits::kMaxLevelObstacles &&
                level.colorSets.size() <= limits::kMaxLevelColorSets);
        size_t points = 0;
        for (const auto& s : level.solution) points += s.size();
        Require(points <= limits::kMaxLevelSolutionPoints);
    }
    std::vector<ObstacleSetDef> sets;
    if (LevelData::ParsePrebuilds(text, "fuzz.json", sets, error)) {
        Require(sets.size() <= limits::kMaxObstacleSets);
        for (const ObstacleSetDef& s : sets)
            Require(s.stamps.size() <= limits::kMaxSetStamps && s.balls.size() <= limits::kMaxSetBalls &&
                    s.sinks.size() <= limits::kMaxSetSinks && s.obstacles.size() <= limits::kMaxSetObstacles);
    }
    return 0;
}
