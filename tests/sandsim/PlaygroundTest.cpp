// The material playground: small worlds run with the shipped materials through
// `sandsmash-tool sim --grid-out`, each with what a player expects to see. A
// material edit that breaks play fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

using nlohmann::json;

struct Grid {
    int width = 0, height = 0;
    std::vector<std::string> cells;  // rows from the bottom
    const std::string& at(int x, int y) const { return cells[size_t(y) * width + x]; }
    int Count(const std::string& name) const { return int(std::count(cells.begin(), cells.end(), name)); }
    double MeanHeight(const std::string& name) const {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == name) sum += y, ++n;
        return n ? sum / n : -1;
    }
    // The highest row holding `name` in column x, -1 when none.
    int Top(int x, const std::string& name) const {
        for (int y = height - 1; y >= 0; --y)
            if (at(x, y) == name) return y;
        return -1;
    }
};

struct Scenario {
    const char* name;
    const char* paint;  // the world's "paint" list
    int steps;
    std::function<void(const Grid& start, const Grid& end)> expect;
};

class Playground : public EngineTest, public ::testing::WithParamInterface<Scenario> {
protected:
    // Runs the world for `steps` and reads the grid back.
    Grid Run(const std::string& paint, int steps) {
        const std::string world = temp->File("world.json"), out = temp->File("grid.json");
        std::ofstream(world) << R"({"width": 200, "height": 150, "chunkWidth": 25, "chunkHeight": 25, "seed": 7, )"
                             << "\"steps\": " << steps << ", \"paint\": " << paint << "}";
        const std::string command = "cd '" + temp->path().string() + "' && '" SANDSMASH_TOOL
                                    "' sim --world world.json --out sim.png --grid-out grid.json 2>&1";
        std::string text;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {};
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        Grid g;
        const json j = json::parse(s.str(), nullptr, false);
        if (j.is_discarded()) {
            ADD_FAILURE() << "no grid written: " << text;
            return g;
        }
        g.width = j["width"];
        g.height = j["height"];
        for (const json& c : j["cells"]) g.cells.push_back(c.get<std::string>());
        EXPECT_EQ(g.cells.size(), size_t(g.width) * g.height);
        return g;
    }
};

TEST_P(Playground, PlaysAsAPlayerExpects) {
    const Scenario& s = GetParam();
    const Grid start = Run(s.paint, 0), end = Run(s.paint, s.steps);
    ASSERT_FALSE(start.cells.empty());
    ASSERT_FALSE(end.cells.empty());
    s.expect(start, end);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Playground,
    ::testing::Values(
        // Sand poured onto a pool ends up under the water.
        Scenario{"SandSinksThroughWater",
                 R"([{"material": "Water", "rect": [0, 0, 200, 30]}, {"material": "Sand", "rect": [70, 40, 60, 20]}])",
                 400,
                 [](const Grid& a, const Grid& b) {
                     EXPECT_EQ(b.Count("Sand"), a.Count("Sand"));
                     EXPECT_LT(b.MeanHeight("Sand") + 5, b.MeanHeight("Water"));
                 }},
        // Sand painted into the water sinks too instead of hanging there.
        Scenario{"SandPaintedIntoWaterSinks",
                 R"([{"material": "Water", "rect": [0, 0, 200, 60]}, {"material": "Sand", "rect": [90, 40, 20, 10]}])",
                 300, [](const Grid&, const Grid& b) { EXPECT_LT(b.MeanHeight("Sand"), 12); }},
        // A block of water against the wall levels out across the world. (The
        // grid moves only a pool's surface layer, so a 100-cell column takes
        // about 30 s; the untuned water is still a slope then.)
        Scenario{"PoolLevelsOut", R"([{"material": "Water", "rect": [0, 0, 40, 100]}])", 1500,
                 [](const Grid& a, const Grid& b) {
                     EXPECT_EQ(b.Count("Water"), a.Count("Water"));
                     int lo = b.height, hi = -1;
                     for (int x = 0; x < b.width; ++x) {
                         lo = std::min(lo, b.Top(x, "Water"));
                         hi = std::max(hi, b.Top(x, "Water"));
                     }
                     EXPECT_GE(lo, 0) << "water reaches every column";
                     EXPECT_LE(hi - lo, 4) << "surface from " << lo << " to " << hi;
                 }},
        // Fire on a wall burns out; the wall is all there.
        Scenario{"WallWithstandsFire",
                 R"([{"material": "Solid", "rect": [50, 0, 100, 30]}, {"material": "Fire", "rect": [50, 30, 100, 15]}])",
                 300,
                 [](const Grid& a, const Grid& b) {
                     for (int i = 0; i < int(a.cells.size()); ++i)
                         if (a.cells[i] == "Solid") ASSERT_EQ(b.cells[i], "Solid") << "cell " << i;
                     EXPECT_EQ(b.Count("Fire"), 0);
                 }},
        // Acid eats a wall, but slowly.
        Scenario{"AcidEatsWallSlowly",
                 R"([{"material": "Solid", "rect": [0, 0, 200, 30]}, {"material": "Acid", "rect": [0, 30, 200, 10]}])",
                 200,
                 [](const Grid& a, const Grid& b) {
                     EXPECT_LT(b.Count("Solid"), a.Count("Solid"));
                     EXPECT_GT(b.Count("Solid"), a.Count("Solid") * 8 / 10);
                 }},
        // A stroke of fire in the open air still burns a second later (it used to
        // be gone in about a second), and is gone within a few.
        Scenario{"FireStrokeBurnsForSeconds", R"([{"material": "Fire", "rect": [40, 70, 120, 4]}])", 50,
                 [](const Grid& a, const Grid& b) { EXPECT_GT(b.Count("Fire"), a.Count("Fire") / 3); }},
        Scenario{"FireStrokeBurnsOut", R"([{"material": "Fire", "rect": [40, 70, 120, 4]}])", 300,
                 [](const Grid&, const Grid& b) { EXPECT_EQ(b.Count("Fire"), 0); }},
        // Fire spreads through a tree and dies out, leaving at most a little smoke.
        Scenario{"FireBurnsTreeAndDiesOut",
                 R"([{"material": "Tree", "rect": [80, 0, 40, 80]}, {"material": "Fire", "rect": [80, 80, 40, 3]}])",
                 900,
                 [](const Grid& a, const Grid& b) {
                     EXPECT_LT(b.Count("Tree"), a.Count("Tree") / 2);
                     EXPECT_EQ(b.Count("Fire"), 0);
                 }},
        // Water put on fire puts it out, leaving steam.
        Scenario{"WaterPutsFireOut",
                 R"([{"material": "Solid", "rect": [0, 0, 200, 5]}, {"material": "Fire", "rect": [60, 5, 80, 4]},
                     {"material": "Water", "rect": [60, 9, 80, 6]}])",
                 20,
                 [](const Grid& a, const Grid& b) {
                     EXPECT_GT(b.Count("Steam"), 0);
                     EXPECT_LT(b.Count("Fire"), a.Count("Fire"));
                 }},
        // Snow beside fire melts into water.
        Scenario{"SnowMeltsBesideFire",
                 R"([{"material": "Solid", "rect": [0, 0, 200, 5]}, {"material": "Snow", "rect": [60, 5, 40, 20]},
                     {"material": "Fire", "rect": [100, 5, 6, 20]}])",
                 40, [](const Grid&, const Grid& b) { EXPECT_GT(b.Count("Water"), 10); }},
        // Gas burns away; smoke fades away by itself.
        Scenario{"GasBurnsSmokeFades",
                 R"([{"material": "Gas", "rect": [20, 0, 60, 30]}, {"material": "Fire", "rect": [45, 0, 6, 6]},
                     {"material": "Smoke", "rect": [120, 0, 60, 30]}])",
                 300,
                 [](const Grid& a, const Grid& b) {
                     EXPECT_LT(b.Count("Gas"), a.Count("Gas") / 4);
                     EXPECT_LT(b.Count("Smoke"), a.Count("Smoke") / 10);
                 }},
        // Corruption eats what is there, never the empty air: it stays within
        // the cells that held something.
        Scenario{"CorruptionIsBounded",
                 R"([{"material": "Sand", "rect": [0, 0, 200, 20]}, {"material": "Corruption", "circle": [100, 22, 5]}])",
                 1500,
                 [](const Grid& a, const Grid& b) {
                     int occupied = 0;
                     for (const std::string& c : a.cells) occupied += !c.empty();
                     EXPECT_LE(b.Count("Corruption"), occupied);
                     EXPECT_GT(b.Count("Corruption"), a.Count("Corruption"));  // still a menace
                     EXPECT_GT(b.Count(""), b.width * b.height / 2);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sandsmash::testing
