/*
 * Builds and tears down the engine, log capture and preference file around each test, in an order
 * where the engine goes first and the temporary directory last.
 */
#include "tests/support/EngineFixture.h"

#include <atomic>
#include <cmath>
#include <random>
#include <unistd.h>

namespace sandsmash::testing {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // Process id plus counter keeps directories apart between parallel runs and within one.
    path_ = std::filesystem::temp_directory_path() /
            ("sandsmash-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void EngineTest::SetUp() {
    Log::SetStderrEnabled(false);
    log = std::make_shared<LogCapture>();
    Log::AddSink(log);
    temp = std::make_unique<TempDir>();
    PreferenceStore::Instance().Open(temp->File("prefs.db"));
    Random::InitState(12345);
    engine = std::make_unique<Engine>();
}

void EngineTest::TearDown() {
    engine.reset();
    PreferenceStore::Instance().OpenInMemory();
    Log::RemoveSink(log);
    temp.reset();
}

void EngineTest::Seconds(float seconds, float dt) {
    // The small subtraction stops float error in the quotient from adding a frame: 60.00001 still
    // gives 60.
    int n = static_cast<int>(std::ceil(seconds / dt - 1e-4));
    Frames(n, dt);
}

}  // namespace sandsmash::testing
