// The program started on a named scene of the real build list (--scene), as the
// screenshot runs start it: naming the entry scene is a plain start, and any
// scene is opened once, beside one loader and one set of kept services.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/Scenes.h"
#include "engine/core/Log.h"
#include "engine/render/Font.h"
#include "shell/SceneLoader.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

struct StartCase {
    const char* option;  // the --scene value
    const char* shown;   // the scene on show after the start
};

class StartScene : public ::testing::TestWithParam<StartCase> {
protected:
    void TearDown() override {
        SceneLoader::openMainMenuAtStart = true;
        Fonts::Shutdown();
    }
    TempDir temp;
};

TEST_P(StartScene, OpensTheSceneOnceWithOneLoaderAndOneSetOfServices) {
    Log::SetStderrEnabled(false);
    {
        std::ofstream f(temp.File("r.replay"));
        f << "wait 7\n";  // the loading panel in and out
    }
    AppOptions o;
    o.headless = true;
    o.width = 270;
    o.height = 480;
    o.scene = GetParam().option;
    o.replay = temp.File("r.replay");
    o.dataDir = temp.File("data");
    o.dumpScene = temp.File("dump.json");
    SceneLoader::openMainMenuAtStart = StartsAtMainMenu(o.scene);
    ASSERT_EQ(RunApp(o, RegisterScenes), 0);
    std::ifstream in(o.dumpScene);
    const nlohmann::json dump = nlohmann::json::parse(in);
    EXPECT_EQ(dump["scene"]["name"], std::string(GetParam().shown));
    int loaders = 0, services = 0;
    for (const auto& obj : dump["objects"]) {
        loaders += obj["path"] == "SceneLoader";
        services += obj["path"] == "Services";
    }
    EXPECT_EQ(loaders, 1);
    EXPECT_EQ(services, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, StartScene,
                         ::testing::Values(StartCase{"", "MainMenu"}, StartCase{kEntrySceneName, "MainMenu"},
                                           StartCase{"StackBall", "StackBall"}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return *info.param.option ? std::string(info.param.option) : std::string("None");
                         });

}  // namespace
}  // namespace sandsmash::testing
