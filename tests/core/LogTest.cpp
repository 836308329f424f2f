/*
 * Checks what log messages look like once they reach a capture sink or a file, and how LogField
 * turns outside text into one printable line of limited length. The log is global, so the tests
 * that write entries open a file in a temporary folder, close it, and only then read it back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/CaseName.h"

namespace sandsmash {
namespace {

TEST(Log, FormatsLinesToEverySinkWithTheirLevel) {
    Log::SetStderrEnabled(false);
    auto capture = std::make_shared<LogCapture>();
    Log::AddSink(capture);
    testing::TempDir dir;
    ASSERT_TRUE(Log::OpenFile(dir.File("log.txt")));
    Log::Info("loaded %d of %s", 3, "materials");
    Log::Warning("slow");
    // The text must arrive uncut: 4 characters of "bad " and 600 of x give the 604 checked below.
    Log::Error("bad %s", std::string(600, 'x').c_str());  // longer than the small buffer
    Log::CloseFile();
    // The sink is shared, so its lines can still be read after it is removed.
    Log::RemoveSink(capture);

    auto lines = capture->Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].text, "loaded 3 of materials");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[2].text.size(), 604u);
    std::ifstream in(dir.File("log.txt"));
    std::stringstream all;
    all << in.rdbuf();
    // Searches for the first two entries only, since the long error line follows them.
    EXPECT_NE(all.str().find("[info] loaded 3 of materials\n[warning] slow\n"), std::string::npos);
}

struct FieldCase {
    std::string in, out;
};

class LogFieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(LogFieldCases, ShowsOutsideTextOnOneLineWithoutTerminalControls) {
    EXPECT_EQ(LogField(GetParam().in), GetParam().out);
}

// Text of exactly kMaxLogField bytes stays whole; longer text is cut and gains "...". Case names
// use the first 24 bytes of the input and the index.
INSTANTIATE_TEST_SUITE_P(
    Table, LogFieldCases,
    ::testing::Values(FieldCase{"IsAdsEnable", "IsAdsEnable"},
                      FieldCase{"key\n[error] forged entry", "key\\n[error] forged entry"},
                      FieldCase{"a\r\tb", "a\\r\\tb"},
                      FieldCase{"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
                      FieldCase{"del\x7f", "del\\x7f"},
                      FieldCase{"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},
                      FieldCase{"gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93", "gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93"},
                      FieldCase{std::string(limits::kMaxLogField, 'x'), std::string(limits::kMaxLogField, 'x')},
                      FieldCase{std::string(5000, 'x'), std::string(limits::kMaxLogField, 'x') + "..."},
                      // Cut before a character that would be split.
                      FieldCase{std::string(limits::kMaxLogField - 1, 'x') + "\xe2\x9c\x93\xe2\x9c\x93",
                                std::string(limits::kMaxLogField - 1, 'x') + "..."}),
    [](const auto& info) { return testing::CaseName(info.param.in.substr(0, 24), info.index); });

TEST(Log, NoEntryCanFakeAnotherOnTheConsoleOrInTheFile) {
    Log::SetStderrEnabled(false);
    testing::TempDir dir;
    ASSERT_TRUE(Log::OpenFile(dir.File("log.txt")));
    Log::Info("note\n[error] forged\x1b[2J\rdone\tok");
    Log::CloseFile();
    std::ifstream in(dir.File("log.txt"));
    std::stringstream all;
    all << in.rdbuf();
    // Unlike LogField, a message keeps its newline and tab, but the continued line is indented by
    // two spaces, so it cannot pass for an entry of its own.
    EXPECT_EQ(all.str(), "[info] note\n  [error] forged\\x1b[2J\\rdone\tok\n");
}

}  // namespace
}  // namespace sandsmash
