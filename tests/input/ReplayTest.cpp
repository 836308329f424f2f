/*
 * Tests replay scripts in two stages: Parse turns text into commands or an error that names the
 * file and line, and ReplayPlayer then carries the commands out as time passes. In the play tests
 * a frame is the player's step followed by Input::BeginFrame, in that order, so what a command
 * feeds is visible in the same frame. Scripts give positions as fractions from the top left, while
 * Input counts pixels from the bottom left. Input is static, so the play fixture resets it around
 * each test.
 */
#include <gtest/gtest.h>

#include "engine/input/Replay.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/CaseName.h"

namespace sandsmash::testing {
namespace {

TEST(ReplayParse, ReadsEveryCommand) {
    const char* text =
        "# a comment\n"
        "wait 0.5\n"
        "down 0.5 0.25\n"
        "move 0.6 0.25 1   # finger 1\n"
        "up 1\n"
        "tap 0.1 0.9\n"
        "click Play Button\n"
        "key left shift\n"
        "rdown 0.2 0.2\n"
        "rup\n"
        "wheel -3\n"
        "size 960 540\n"
        "screenshot out dir/shot.png\n"
        "dump scene.json\n"
        "\n"
        "quit\n";
    ReplayScript s;
    std::string error;
    ASSERT_TRUE(ReplayScript::Parse(text, "t.replay", s, error)) << error;
    // Of the 16 lines, the comment and the blank one give no command, which leaves 14.
    ASSERT_EQ(s.commands.size(), 14u);
    using K = ReplayCommand::Kind;
    EXPECT_EQ(s.commands[0].kind, K::Wait);
    EXPECT_DOUBLE_EQ(s.commands[0].seconds, 0.5);
    EXPECT_EQ(s.commands[2].finger, 1);
    // Line numbers start at 1 and count the skipped comment line, so they match what an editor
    // shows.
    EXPECT_EQ(s.commands[2].line, 4);
    // The rest of the line is one argument with its spaces kept, as with the screenshot path
    // below.
    EXPECT_EQ(s.commands[5].text, "Play Button");
    EXPECT_EQ(s.commands[6].key, KeyCode::LeftShift);
    EXPECT_FLOAT_EQ(s.commands[9].amount, -3);
    EXPECT_EQ(s.commands[10].kind, K::Size);
    EXPECT_FLOAT_EQ(s.commands[10].x, 960);
    EXPECT_FLOAT_EQ(s.commands[10].y, 540);
    EXPECT_EQ(s.commands[11].text, "out dir/shot.png");
    EXPECT_EQ(s.commands[13].kind, K::Quit);
}

struct BadLine {
    const char* text;
    const char* expect;  // part of the error
};
class ReplayErrors : public ::testing::TestWithParam<BadLine> {};
TEST_P(ReplayErrors, NameTheLine) {
    ReplayScript s;
    std::string error;
    std::string text = std::string("wait 1\n") + GetParam().text + "\n";
    EXPECT_FALSE(ReplayScript::Parse(text, "bad.replay", s, error));
    EXPECT_NE(error.find("bad.replay:2:"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expect), std::string::npos) << error;
}
// The rows cover missing, extra, non-numeric and out-of-range arguments. Fingers and sizes must be
// whole numbers, so 1.5 and 960.5 are refused rather than rounded.
INSTANTIATE_TEST_SUITE_P(Table, ReplayErrors,
                         ::testing::Values(BadLine{"jump 1 2", "unknown command 'jump'"},
                                           BadLine{"down 0.5", "down needs X Y"},
                                           BadLine{"down a b", "down needs X Y"},
                                           BadLine{"move 0.1 0.2 1.5", "move needs X Y"},
                                           BadLine{"wait -1", "wait needs"},
                                           BadLine{"wait", "wait needs"},
                                           // ~463 days: the frame count would not fit an int.
                                           BadLine{"wait 40000000", "wait needs one number of seconds (0 to 86400)"},
                                           BadLine{"wait 1e300", "wait needs one number of seconds (0 to 86400)"},
                                           BadLine{"key warp", "unknown key name 'warp'"},
                                           BadLine{"click", "click needs"},
                                           BadLine{"quit now", "quit takes no arguments"},
                                           BadLine{"wheel", "wheel needs"},
                                           BadLine{"size 960", "size needs W H"},
                                           BadLine{"size 0 540", "size needs W H"},
                                           BadLine{"size 960.5 540", "size needs W H"},
                                           BadLine{"size 9000 540", "size needs W H (whole pixels, 1 to 8192)"}),
                         [](const auto& info) { return CaseName(info.param.text, info.index); });

class ReplayPlay : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        EngineTest::TearDown();
    }
    // A script that does not parse fails the test here, but a player is still returned. The name
    // "t" is what the player's own errors begin with.
    ReplayPlayer Make(const char* text) {
        ReplayScript s;
        std::string error;
        EXPECT_TRUE(ReplayScript::Parse(text, "t", s, error)) << error;
        return ReplayPlayer(std::move(s));
    }
    // One frame: the replay step, then the input of the frame.
    void Frame(ReplayPlayer& p) {
        p.Step(1.0f / 60, {540, 960});
        Input::BeginFrame(1.0f / 60);
    }
};

TEST_F(ReplayPlay, WaitLetsWholeFramesPassAndFractionsMapFromTopLeft) {
    ReplayPlayer p = Make("down 0.5 0.25\nwait 0.5\nup\n");
    Frame(p);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // x is 0.5 * 540 = 270. y is 0.25 * 960 = 240 from the top, so 960 - 240 = 720 from the
    // bottom.
    EXPECT_EQ(Input::mousePosition(), (Vec2{270, 720}));
    // Half a second is 30 frames, counted from the frame of the press. After these 29 the wait is
    // over but the up has yet to run, so the button is held and the script unfinished.
    for (int i = 0; i < 29; ++i) Frame(p);
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(p.finished());
    Frame(p);  // 30 frames after the press
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(p.finished());
}

TEST_F(ReplayPlay, AScriptEndingInAWaitFinishesOnlyOnceTheWaitHasPassed) {
    ReplayPlayer p = Make("tap 0.5 0.5\nwait 1\n");
    // The wait includes the frame it starts in, that of the tap: 59 frames are one short of a
    // second, and the 60th finishes the script.
    for (int i = 0; i < 59; ++i) {
        Frame(p);
        ASSERT_FALSE(p.finished()) << "frame " << i;
    }
    Frame(p);
    EXPECT_TRUE(p.finished());
}

TEST_F(ReplayPlay, TheLongestWaitIsNotSkippedEvenAtATinyFrameTime) {
    ReplayPlayer p = Make("wait 86400\ntap 0.5 0.5\n");
    // 86400 s at 1e-6 s a frame is 86.4 billion frames, far beyond a 32-bit int. A count that
    // overflowed could end the wait at once and let the tap run.
    for (int i = 0; i < 3; ++i) p.Step(1e-6f, {540, 960});  // billions of frames
    EXPECT_FALSE(p.finished());
    EXPECT_FALSE(p.failed());
}

TEST_F(ReplayPlay, TapAndKeyReleaseInTheNextFrame) {
    ReplayPlayer p = Make("tap 0 1\nkey space\n");
    // Neither command waits, so both start in this frame. Fraction 1 is the bottom edge, hence y =
    // 960 - 960 = 0.
    Frame(p);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_EQ(Input::mousePosition(), (Vec2{0, 0}));
    Frame(p);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(ReplayPlay, RightDragMovesTheMouse) {
    ReplayPlayer p = Make("rdown 0.1 0.5\nwait 0.02\nmove 0.2 0.5\nwait 0.02\nrup\n");
    Frame(p);
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    Frame(p);
    // 0.02 s is 1.2 frames, so a wait does not end with the first frame. By the third frame the
    // move has been made (0.2 * 540 = 108) and rup has not yet run.
    Frame(p);
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_NEAR(Input::mousePosition().x, 108, 1e-3);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(ReplayPlay, ProgramCommandFailureStopsWithTheLine) {
    // A wait of 0 holds nothing up, so the click is reached within the first Step. The player
    // hands it to onCommand, and a false from there makes Step return false, with the script name
    // and line put before the callback's message.
    ReplayPlayer p = Make("wait 0\nclick Missing\n");
    p.onCommand = [](const ReplayCommand& c, std::string& error) {
        error = "no active UI element named " + c.text;
        return false;
    };
    EXPECT_FALSE(p.Step(1.0f / 60, {540, 960}));
    EXPECT_EQ(p.error(), "t:2: no active UI element named Missing");
}

}  // namespace
}  // namespace sandsmash::testing
