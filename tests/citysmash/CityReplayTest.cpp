// City smash through the program itself: the same replay with the same seed
// and frame time gives the same scene dump, pieces, dust and all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/Scenes.h"
#include "engine/core/Log.h"
#include "shell/SceneLoader.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

// Throws at towers of the first area (a tap, a switch to the wrecking ball, a
// held finger), then waits while the pieces fall and settle.
const char* kCityReplay =
    "wait 1\n"
    "tap 0.25 0.6\n"
    "wait 0.8\n"
    "tap 0.7 0.45\n"
    "wait 0.3\n"
    "click SelectProjectileButton\n"
    "wait 0.3\n"
    "tap 0.35 0.42\n"
    "wait 0.3\n"
    "down 0.75 0.6\n"
    "wait 0.4\n"
    "up\n"
    "wait 1\n";

TEST(CityReplay, RunTwiceGivesTheSameSceneDump) {
    // As main() does for --scene: the entry scene does not open the menu over it.
    SceneLoader::openMainMenuAtStart = false;
    TempDir temp;
    {
        std::ofstream f(temp.File("city.replay"));
        f << kCityReplay;
    }
    nlohmann::json dumps[2];
    for (int run = 0; run < 2; ++run) {
        AppOptions o;
        o.headless = true;
        o.scene = "CitySmash";
        o.replay = temp.File("city.replay");
        o.seedGiven = true;
        o.seed = 21;
        o.width = 270;
        o.height = 480;
        o.dataDir = temp.File("data" + std::to_string(run));
        o.dumpScene = temp.File("dump" + std::to_string(run) + ".json");
        ASSERT_EQ(RunApp(o, RegisterScenes), 0);
        std::ifstream f(o.dumpScene);
        dumps[run] = nlohmann::json::parse(f);
    }
    SceneLoader::openMainMenuAtStart = true;
    ASSERT_EQ(dumps[0]["scene"]["name"], "CitySmash");
    // The throws did break buildings, so the comparison covers the pieces.
    int pieces = 0;
    for (const auto& o : dumps[0]["objects"])
        for (const auto& c : o["components"])
            if (c["type"] == "MouseInstantiate") pieces = c["livePieces"];
    EXPECT_GT(pieces, 20);
    if (dumps[0] != dumps[1]) {
        // Name the first object that differs rather than print two whole dumps.
        const auto& a = dumps[0]["objects"];
        const auto& b = dumps[1]["objects"];
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) {
                ADD_FAILURE() << "first difference at object " << i << ":\n" << a[i].dump() << "\n" << b[i].dump();
                break;
            }
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(dumps[0]["frame"], dumps[1]["frame"]);
    }
}

}  // namespace
}  // namespace sandsmash::testing
