#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/Log.h"
#include "tests/support/EngineFixture.h"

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
    Log::Error("bad %s", std::string(600, 'x').c_str());  // longer than the small buffer
    Log::CloseFile();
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
    EXPECT_NE(all.str().find("[info] loaded 3 of materials\n[warning] slow\n"), std::string::npos);
}

}  // namespace
}  // namespace sandsmash
