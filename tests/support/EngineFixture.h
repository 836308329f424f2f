// A fresh engine per test: fixed frame time, seeded random source, a preference
// store in a temporary file and a captured console log (quiet on stderr).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"

namespace sandsmash::testing {

// A directory under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs n frames of `dt` seconds.
    void Frames(int n, float dt = 1.0f / 60.0f) { engine->RunFrames(n, dt); }
    // Runs frames until `seconds` of unscaled time have passed.
    void Seconds(float seconds, float dt = 1.0f / 60.0f);

    std::unique_ptr<TempDir> temp;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<LogCapture> log;
};

}  // namespace sandsmash::testing
