// Runs the program itself (the frame loop behind --headless) in-process on the
// demonstration screen: replays, clicks through the UI, dumps and screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/DemoScene.h"
#include "app/UiLookup.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Png.h"
#include "engine/services/OsServices.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetStderrEnabled(false);
        log = std::make_shared<LogCapture>();
        Log::AddSink(log);
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& line : log->Lines()) std::fprintf(stderr, "[%s] %s\n", LogLevelName(line.level), line.text.c_str());
        Log::RemoveSink(log);
    }

    void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream f(path);
        f << text;
    }
    nlohmann::json ReadJson(const std::string& path) {
        std::ifstream f(path);
        return nlohmann::json::parse(f);
    }
    int Run(AppOptions o) {
        o.headless = true;
        if (o.dataDir.empty()) o.dataDir = temp.File("data");
        return RunApp(o, [](Engine& e) { e.AddScene(kDemoSceneName, BuildDemoScene); });
    }
    static const nlohmann::json* Component(const nlohmann::json& dump, const std::string& path, const std::string& type) {
        for (const auto& o : dump["objects"])
            if (o["path"] == path)
                for (const auto& c : o["components"])
                    if (c["type"] == type) return &c;
        return nullptr;
    }

    TempDir temp;
    std::shared_ptr<LogCapture> log;
};

const char* kReplay =
    "wait 0.7\n"
    "click PlayButton\n"
    "wait 0.2\n"
    "tap 0.3 0.3\n"
    "key space\n"
    "down 0.2 0.86\n"
    "wait 0.05\n"
    "move 0.5 0.86\n"
    "wait 0.05\n"
    "up\n"
    "wait 0.1\n";

// A headless run opens no page, and its line shows the address as every other
// line does: no user name, password or query, controls escaped, bounded.
TEST_F(ProgramTest, TheHeadlessOpenerLogsTheAddressRedactedAndEscaped) {
    AppOptions o;
    o.frames = 2;
    o.headless = true;
    o.dataDir = temp.File("data");
    const int status = RunApp(o, [](Engine& e) {
        e.AddScene("Opens", [](SceneBuild&) {
            Application::OpenURL("https://me:secret@example.com/page\xc2\x9b" "2J" + std::string(3000, 'a') + "?token=abc");
        });
    });
    EXPECT_EQ(status, 0);
    int headless = 0;
    for (const auto& line : log->Lines()) {
        EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("token"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("\xc2\x9b"), std::string::npos) << line.text;
        if (line.text.rfind("Headless run: not opening https://example.com/page\\u009b2Jaaa", 0) == 0) {
            ++headless;
            EXPECT_LT(line.text.size(), 300u);
        }
    }
    EXPECT_EQ(headless, 1);
}

TEST_F(ProgramTest, ReplayRunTwiceGivesTheSameSceneDump) {
    WriteFile(temp.File("r.replay"), kReplay);
    nlohmann::json dumps[2];
    for (int run = 0; run < 2; ++run) {
        AppOptions o;
        o.replay = temp.File("r.replay");
        o.seedGiven = true;
        o.seed = 7;
        o.width = 270;
        o.height = 480;
        o.dataDir = temp.File("data" + std::to_string(run));
        o.dumpScene = temp.File("dump" + std::to_string(run) + ".json");
        ASSERT_EQ(Run(o), 0);
        dumps[run] = ReadJson(o.dumpScene);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    // The click went through the UI's event path; the drag moved the slider.
    const auto* demo = Component(dumps[0], "Canvas", "DemoController");
    ASSERT_TRUE(demo);
    EXPECT_EQ((*demo)["taps"], 1);
    const auto* slider = Component(dumps[0], "Canvas/Card/VolumeSlider", "Slider");
    ASSERT_TRUE(slider);
    EXPECT_NEAR((*slider)["value"].get<double>(), 0.5, 0.02);
    EXPECT_EQ(dumps[0]["scene"]["name"], "Demo");
    // The run ends once the replay is done and its last input has landed.
    EXPECT_LT(dumps[0]["frame"].get<int>(), 80);
}

// A replay's waits run on the frame clock: with measured frame times (as in a
// window) its dumps come at the same game time as with a fixed frame time, to
// within a frame, however long the frames take.
TEST_F(ProgramTest, ReplayWaitsFollowTheGameClockWithRealAndFixedFrameTimes) {
    const std::string replay = temp.File("clock.replay");
    WriteFile(replay, "wait 0.5\ndump " + temp.File("a.json") + "\nwait 0.25\ndump " + temp.File("b.json") + "\n");
    std::vector<double> times[2];
    for (int real = 0; real < 2; ++real) {
        AppOptions o;
        o.replay = replay;
        o.realTime = real == 1;
        o.dataDir = temp.File(real ? "data-real" : "data-fixed");
        ASSERT_EQ(Run(o), 0);
        for (const char* name : {"a.json", "b.json"}) times[real].push_back(ReadJson(temp.File(name))["time"]);
    }
    // Each run may be off by up to one of its frames where the replay starts and
    // again where a wait ends: fixed frames, or measured ones (which the loop caps
    // at 0.1 s, as on a slow or loaded machine).
    const double tolerance = 2 * (0.1 + 1.0 / 60) + 1e-3;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(times[0][i], times[1][i], tolerance) << "dump " << i;
        EXPECT_GE(times[1][i] + 1e-3, i == 0 ? 0.5 : 0.75) << "a wait never ends early";
    }
    EXPECT_NEAR(times[0][1] - times[0][0], 0.25, 1.0 / 60 + 1e-3);
}

TEST_F(ProgramTest, ClickOnAMissingElementStopsWithItsName) {
    WriteFile(temp.File("r.replay"), "wait 0.1\nclick NoSuchButton\n");
    AppOptions o;
    o.replay = temp.File("r.replay");
    o.width = 270;
    o.height = 480;
    EXPECT_EQ(Run(o), 2);
    EXPECT_TRUE(log->Contains(temp.File("r.replay") + ":2: no active UI element named NoSuchButton"));
}

TEST_F(ProgramTest, MalformedReplayStopsBeforeAnythingOpens) {
    WriteFile(temp.File("bad.replay"), "wait 1\n\ntap 0.5\n");
    AppOptions o;
    o.replay = temp.File("bad.replay");
    EXPECT_EQ(Run(o), 2);
    EXPECT_TRUE(log->Contains(temp.File("bad.replay") + ":3: tap needs X Y (fractions) in \"tap 0.5\""));
    for (const auto& line : log->Lines()) EXPECT_EQ(line.text.rfind("Window", 0), std::string::npos);
}

TEST_F(ProgramTest, HeadlessFramesWriteAScreenshotAndReplayCommandsToo) {
    WriteFile(temp.File("r.replay"), "wait 0.05\nscreenshot " + temp.File("mid.png") + "\ndump " +
                                         temp.File("mid.json") + "\nwait 0.05\nquit\n");
    AppOptions o;
    o.frames = 20;
    o.width = 270;
    o.height = 480;
    o.replay = temp.File("r.replay");
    o.screenshot = temp.File("out.png");
    o.dumpScene = temp.File("end.json");
    ASSERT_EQ(Run(o), 0);
    auto shot = Png::Read(o.screenshot);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 270);
    EXPECT_EQ(shot->height(), 480);
    EXPECT_NE(shot->GetPixel32(135, 20), shot->GetPixel32(135, 240));  // a picture, not a blank
    EXPECT_TRUE(Png::Read(temp.File("mid.png")));
    EXPECT_EQ(ReadJson(temp.File("mid.json"))["frame"], 4);
    EXPECT_EQ(ReadJson(o.dumpScene)["frame"], 7);  // quit ended the run before 20 frames
}

TEST_F(ProgramTest, UnknownStartSceneIsAStartUpError) {
    AppOptions o;
    o.scene = "Nowhere";
    o.frames = 1;
    o.width = 270;
    o.height = 480;
    EXPECT_EQ(Run(o), 1);
    EXPECT_TRUE(log->Contains("No scene named 'Nowhere' in the build list (Demo)"));
}

// The frame as a step, as the browser's animation-frame callback drives it: one
// Step per frame, the run visible to the hooks while it lasts, and an end that
// closes everything once.
TEST_F(ProgramTest, StepRunsOneFrameAtATimeUntilTheFrameLimit) {
    AppOptions o;
    o.headless = true;
    o.frames = 3;
    o.width = 270;
    o.height = 480;
    o.dataDir = temp.File("data");
    AppRun run(o, [](Engine& e) { e.AddScene(kDemoSceneName, BuildDemoScene); });
    EXPECT_EQ(AppRun::current(), nullptr);
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(AppRun::current(), &run);
    ASSERT_NE(run.engine(), nullptr);
    EXPECT_EQ(run.framesDone(), 0);
    EXPECT_TRUE(run.Step());
    EXPECT_EQ(run.framesDone(), 1);
    EXPECT_EQ(run.engine()->activeScene().name, kDemoSceneName);
    EXPECT_TRUE(run.Step());
    EXPECT_FALSE(run.Step());  // the third and last frame
    EXPECT_EQ(run.framesDone(), 3);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(AppRun::current(), nullptr);
    EXPECT_EQ(run.engine(), nullptr);
    EXPECT_FALSE(run.Step());
    EXPECT_EQ(run.Finish(), 0);  // a second end does nothing
    EXPECT_EQ(run.framesDone(), 3);
}

TEST_F(ProgramTest, ZeroFramesOpenAndCloseWithoutAStep) {
    AppOptions o;
    o.headless = true;
    o.frames = 0;
    o.width = 270;
    o.height = 480;
    o.dataDir = temp.File("data");
    o.screenshot = temp.File("none.png");
    AppRun run(o, [](Engine& e) { e.AddScene(kDemoSceneName, BuildDemoScene); });
    EXPECT_FALSE(run.Start());
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_TRUE(Png::Read(o.screenshot)) << "the end draws once when no frame ran";
}

// The browser test taps what the hooks report: CSS pixels from the canvas's top
// left, the drawing buffer being device pixels with the origin at the bottom.
TEST(UiLookup, ScreenPointsBecomeCanvasCssPixels) {
    struct Case {
        Vec2 screen, buffer, css, expected;
    } cases[] = {
        {{0, 0}, {540, 960}, {540, 960}, {0, 960}},               // bottom left
        {{540, 960}, {540, 960}, {540, 960}, {540, 0}},           // top right
        {{810, 1170}, {1080, 2340}, {360, 780}, {270, 390}},      // device pixel ratio 3
        {{100, 200}, {1000, 1000}, {500, 250}, {50, 200}},        // uneven box
        {{10, 10}, {0, 0}, {100, 100}, {10, -10}},                // no buffer yet: unscaled
    };
    for (const Case& c : cases) {
        Vec2 p = ScreenToCanvasCss(c.screen, c.buffer, c.css);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
}

}  // namespace
}  // namespace sandsmash::testing
