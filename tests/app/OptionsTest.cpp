#include <gtest/gtest.h>

#include <vector>

#include "app/Options.h"
#include "tests/support/CaseName.h"

namespace sandsmash {
namespace {

bool Parse(std::vector<const char*> args, AppOptions& o, std::string& error) {
    args.insert(args.begin(), "sandsmash");
    return ParseOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(Options, ReadsEveryFlag) {
    AppOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--size", "270x480", "--dt", "0.02", "--frames", "120", "--seed", "42",
                       "--replay", "r.txt", "--screenshot", "out.png", "--dump-scene", "d.json", "--data-dir", "dd",
                       "--scene", "MainMenu", "--list-scenes", "--memory-every", "600", "--pixel-ratio", "2.5"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.width, 270);
    EXPECT_EQ(o.height, 480);
    EXPECT_FLOAT_EQ(o.dt, 0.02f);
    EXPECT_TRUE(o.dtGiven);
    EXPECT_EQ(o.frames, 120);
    EXPECT_TRUE(o.seedGiven);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.replay, "r.txt");
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_EQ(o.dumpScene, "d.json");
    EXPECT_EQ(o.dataDir, "dd");
    EXPECT_EQ(o.scene, "MainMenu");
    EXPECT_TRUE(o.listScenes);
    EXPECT_EQ(o.memoryEvery, 600);
    EXPECT_FLOAT_EQ(o.pixelRatio, 2.5f);
}

TEST(Options, DefaultsArePortraitAtSixtyFrames) {
    AppOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_EQ(o.width, 540);
    EXPECT_EQ(o.height, 960);
    EXPECT_FLOAT_EQ(o.dt, 1.0f / 60);
    EXPECT_EQ(o.frames, -1);
    EXPECT_FALSE(o.headless);
}

struct Bad {
    std::vector<const char*> args;
    const char* expect;
};
class BadOptions : public ::testing::TestWithParam<Bad> {};
TEST_P(BadOptions, AreRefusedWithAReason) {
    AppOptions o;
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, o, error));
    EXPECT_NE(error.find(GetParam().expect), std::string::npos) << error;
}
INSTANTIATE_TEST_SUITE_P(Table, BadOptions,
                         ::testing::Values(Bad{{"--size", "540"}, "--size wants WxH"},
                                           Bad{{"--size", "0x960"}, "--size wants WxH"},
                                           Bad{{"--dt", "0"}, "--dt wants"},
                                           Bad{{"--dt", "abc"}, "--dt wants"},
                                           Bad{{"--frames", "-3"}, "--frames wants"},
                                           Bad{{"--seed", "x"}, "--seed wants"},
                                           Bad{{"--memory-every", "0"}, "--memory-every wants"},
                                           Bad{{"--pixel-ratio", "0"}, "--pixel-ratio wants"},
                                           Bad{{"--pixel-ratio", "3x"}, "--pixel-ratio wants"},
                                           Bad{{"--replay"}, "--replay needs a value"},
                                           Bad{{"--fly"}, "unknown option '--fly'"}),
                         [](const auto& info) {
                             std::string words;
                             for (const char* a : info.param.args) words += std::string(a) + " ";
                             return testing::CaseName(words);
                         });

TEST(Options, HelpNamesEveryFlagAndReplayCommand) {
    std::string help = UsageText();
    for (const char* word : {"--headless", "--size", "--dt", "--frames", "--seed", "--replay", "--screenshot",
                             "--dump-scene", "--data-dir", "--scene", "--list-scenes", "--memory-every", "--pixel-ratio", "--help", "wait S", "down X Y [F]",
                             "move X Y [F]", "up [F]", "tap X Y", "click NAME", "key NAME", "rdown X Y", "rup",
                             "wheel DY", "screenshot PATH", "dump PATH", "quit", "\"objects\""})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace sandsmash
