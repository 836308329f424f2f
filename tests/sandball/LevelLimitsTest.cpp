// Level and obstacle-set files that ask for more than a level can hold are
// refused while they are read, before anything is laid out or built: one
// error naming the field and the limit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/Limits.h"
#include "sandball/LevelData.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using nlohmann::json;

// Takes a shipped level, makes one part of it grow to a chosen size and hands the text to
// LevelData::Parse. A table supplies the way to grow each part and the sizes to try: at the limit
// the level must still read, while past it and far past it the error must name the file, the field
// and the limit. The level is read from disk anew for each size, so no growth carries over to the
// next. Separate tests cover the size of the file itself and the obstacle sets.
json FirstLevel() {
    std::ifstream f(LevelData::FileFor(2));
    return json::parse(f);
}

// `n` copies of `entry`.
json Copies(const json& entry, size_t n) { return json(std::vector<json>(n, entry)); }

// `limit` is the number the error must quote, while the three sizes are what `grow` is called
// with. They can differ, because some entries grow in blocks or add to what the level already
// holds.
struct Attack {
    const char* name;
    std::function<void(json&, size_t)> grow;  // makes the level hold n of the thing
    size_t limit;
    const char* field;
    size_t atLimit, past, huge;  // sizes tried: read, refused, refused (0: not tried)
};

// GoogleTest finds this by argument lookup and prints the entry's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const Attack& a, std::ostream* os) { *os << a.name; }

const json kRegion = {{"at", {0, 10}}, {"width", 40}, {"height", 40}, {"scale", 0.15}};
// 40,000 cells, from the largest width and height a region may have.
constexpr size_t kBigRegion = 200 * 200;

// In "Cells" and "BallGrids" n counts cells and balls, and `grow` divides it into whole blocks:
// adding kBigRegion adds exactly one region. A single grid of 1600 balls is already too many, so
// that entry has no size at the limit. "ColorSets" adds to the sets the level already has, which
// is why its size at the limit is one lower.
const Attack kAttacks[] = {
    {"Obstacles", [](json& l, size_t n) { l["obstacles"] = Copies({{"at", {0, 0}}, {"size", {1, 1}}}, n); },
     limits::kMaxLevelObstacles, "obstacles", limits::kMaxLevelObstacles, limits::kMaxLevelObstacles + 1, 15000},
    {"Sinks", [](json& l, size_t n) { l["sinks"] = Copies({{"at", {0, 0}}}, n); }, limits::kMaxLevelSinks, "sinks",
     limits::kMaxLevelSinks, limits::kMaxLevelSinks + 1, 20000},
    {"Regions", [](json& l, size_t n) { l["regions"] = Copies(kRegion, n); }, limits::kMaxLevelRegions, "regions",
     limits::kMaxLevelRegions, limits::kMaxLevelRegions + 1, 400},
    // Regions of 200 x 200: the cells in all run out before the region count.
    {"Cells",
     [](json& l, size_t n) {
         json big = kRegion;
         big["width"] = 200;
         big["height"] = 200;
         big["scale"] = 0.05;
         l["regions"] = Copies(big, n / kBigRegion);
     },
     size_t(limits::kMaxLevelCells), "regions", size_t(limits::kMaxLevelCells), size_t(limits::kMaxLevelCells) + kBigRegion,
     limits::kMaxLevelRegions * kBigRegion},
    {"Stamps",
     [](json& l, size_t n) { l["regions"][0]["stamps"] = Copies({{"type", "circle"}, {"at", {0, 3}}, {"radius", 0.5}}, n); },
     limits::kMaxLevelStamps, "stamps", limits::kMaxLevelStamps, limits::kMaxLevelStamps + 1, 20000},
    // Blocks of 40 x 40 balls: refused before a block is laid out.
    {"BallGrids",
     [](json& l, size_t n) {
         l["balls"] = Copies({{"grid", {-0.9, 2.3}}, {"cols", 40}, {"rows", 40}, {"spacing", 0.1}}, n / 1600);
     },
     limits::kMaxLevelBalls, "balls", 0, 1600, 1600 * 20000},
    {"Balls", [](json& l, size_t n) { l["balls"] = Copies({{"at", {0, 2}}}, n); }, limits::kMaxLevelBalls, "balls",
     limits::kMaxLevelBalls, limits::kMaxLevelBalls + 1, 20000},
    {"SolutionPoints", [](json& l, size_t n) { l["solution"] = json::array({Copies(json::array({0, 3}), n)}); },
     limits::kMaxLevelSolutionPoints, "solution", limits::kMaxLevelSolutionPoints, limits::kMaxLevelSolutionPoints + 1,
     20000},
    {"ColorSets",
     [](json& l, size_t n) {
         for (size_t i = 0; i < n; ++i) l["colorSets"]["set" + std::to_string(i)] = json::array({"#FF0000"});
     },
     limits::kMaxLevelColorSets, "colorSets", limits::kMaxLevelColorSets - 1, limits::kMaxLevelColorSets + 1, 20000},
};

class LevelLimits : public ::testing::TestWithParam<Attack> {};

TEST_P(LevelLimits, AtTheLimitTheLevelReadsAndPastItOneErrorNamesFieldAndLimit) {
    const Attack& a = GetParam();
    for (size_t n : {a.atLimit, a.past, a.huge}) {
        if (n == 0) continue;
        json level = FirstLevel();
        a.grow(level, n);
        LevelDef def;
        std::string error;
        // Goes through text so that the whole reading path runs, as for a file on disk.
        const bool ok = LevelData::Parse(level.dump(), "attack.json", def, error);
        if (n == a.atLimit) {
            EXPECT_TRUE(ok) << a.name << " x" << n << ": " << error;
            continue;
        }
        ASSERT_FALSE(ok) << a.name << " x" << n;
        EXPECT_EQ(error.rfind("attack.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(a.field), std::string::npos) << error;
        EXPECT_NE(error.find("at most " + std::to_string(a.limit)), std::string::npos) << error;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a new entry's `name` must keep to that.
INSTANTIATE_TEST_SUITE_P(Attacks, LevelLimits, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelFiles, AFileOverTheSizeCapIsRefusedBeforeItIsParsed) {
    testing::TempDir dir;
    const std::string path = dir.File("level99.json");
    {
        // The inner scope closes the file, so all bytes are on disk before Load looks at it.
        // Binary mode keeps the size exact. Blanks alone are not valid JSON, so an error about the
        // size shows that the size was checked before parsing.
        std::ofstream f(path, std::ios::binary);
        f << std::string(limits::kMaxDataFileBytes + 1, ' ');
    }
    LevelDef def;
    std::string error;
    EXPECT_FALSE(LevelData::Load(path, def, error));
    EXPECT_EQ(error, "level99.json: (file): is " + std::to_string(limits::kMaxDataFileBytes + 1) +
                         " bytes; at most " + std::to_string(limits::kMaxDataFileBytes) + " are allowed");
}

TEST(LevelFiles, ObstacleSetsAreBoundedPerSetAndInNumber) {
    const json set = {{"name", "S"}, {"obstacles", Copies({{"at", {0, 0}}}, limits::kMaxSetObstacles + 1)}};
    std::vector<ObstacleSetDef> sets;
    std::string error;
    // The braces around `set` make a list of one, hence sets[0] in the message.
    EXPECT_FALSE(LevelData::ParsePrebuilds(json{{"sets", {set}}}.dump(), "prebuilds.json", sets, error));
    // The numbers are written out here, so changing either limit means changing these texts too.
    EXPECT_NE(error.find("sets[0].obstacles: holds 9 obstacles; at most 8"), std::string::npos) << error;
    // No obstacles at all, so only the number of sets can be the reason for the refusal.
    const json small = {{"name", "S"}};
    EXPECT_FALSE(LevelData::ParsePrebuilds(json{{"sets", Copies(small, limits::kMaxObstacleSets + 1)}}.dump(),
                                           "prebuilds.json", sets, error));
    EXPECT_NE(error.find("sets: holds 65 sets; at most 64"), std::string::npos) << error;
}

}  // namespace
}  // namespace sandsmash
