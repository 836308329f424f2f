/*
 * Runs RemoteConfigManager against a loopback server or a local file and checks the lines it logs
 * and the static ads switch it sets. UseAddress puts the address into the settings, Run creates
 * the component, and the fetch goes on outside the frames, so tests poll with Eventually until
 * Finished sees one of the closing lines. Ending the engine finishes the completions still queued,
 * which is why the switch is read after engine.reset() wherever a fetched value should count. The
 * switch is static and outlives an engine, so tests that simulate several program starts set it
 * back themselves.
 */
#include <fstream>

#include "engine/services/RemoteConfig.h"
#include "shell/RemoteConfigManager.h"
#include "tests/services/LoopbackServer.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

using testing::LoopbackServer;

// Only lines with a fixed text are listed, since LinesAmong compares whole lines. Lines that end
// in a time or a reason are matched by prefix elsewhere.
const std::vector<std::string> kLines = {"Remote config ready!",
                                         "Fetching data...",
                                         "Fetch canceled.",
                                         "Fetch encountered an error.",
                                         "Fetch completed successfully!",
                                         "Fetch failed for unknown reason",
                                         "Latest Fetch call still pending."};

class RemoteConfigManagerTest : public testing::ShellTest {
protected:
    // Call this before Run, so that the component starts with these settings.
    void UseAddress(const std::string& url, double timeout = 2) {
        settings.remoteConfig.url = url;
        settings.remoteConfig.timeoutSeconds = timeout;
        Settings::SetCurrent(settings);
    }
    RemoteConfigManager* Run() {
        auto* m = engine->CreateObject("RemoteConfig")->AddComponent<RemoteConfigManager>();
        Frames(1);
        return m;
    }
    // Runs one program start to its last remote-config line, then ends it.
    void OneRun() {
        // Without this, Finished would find the closing line of the previous run and return at
        // once.
        log->Clear();
        Run();
        ASSERT_TRUE(Eventually([&] { return Finished(); }));
        engine.reset();  // the program ends (its client finishes what is queued)
        // The next run needs a fresh engine; the data directory in the settings stays the same, as
        // it would between two starts of the program.
        engine = std::make_unique<Engine>();
    }
    // True once the log holds any closing line of a run: success, unknown failure, throttled,
    // still pending, or unresolved dependencies. It is polled while the fetch runs, so it only
    // reads the log.
    bool Finished() const {
        for (const auto& l : log->Lines())
            if (l.text.rfind("Remote data loaded and ready", 0) == 0 || l.text == "Fetch failed for unknown reason" ||
                l.text.rfind("Fetch throttled until ", 0) == 0 || l.text == "Latest Fetch call still pending." ||
                l.text.rfind("Could not resolve", 0) == 0)
                return true;
        return false;
    }
    // The value goes into the JSON text unescaped, so a caller has to supply JSON escapes itself.
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // its address is returned. Each call overwrites the same file.
    std::string WriteConfig(const std::string& value) {
        std::string path = temp->File("rc.json");
        std::ofstream(path) << R"({"entries": {"IsAdsEnableGoogle_Version5": ")" << value << R"("}})";
        return "file://" + path;
    }
};

TEST_F(RemoteConfigManagerTest, SuccessfulFetchWritesItsLinesAndReadsTheActiveValue) {
    LoopbackServer server([](const auto&) {
        return LoopbackServer::Reply{200, R"({"entries": {"IsAdsEnableGoogle_Version5": "false"}})", {}, 0};
    });
    UseAddress(server.Url("/config"));
    auto* m = Run();
    ASSERT_TRUE(Eventually([&] { return Finished(); }));
    EXPECT_EQ(m->dependencyStatus.load(), DependencyStatus::Available);
    // The comparison is exact, so a cancel, error or pending line during a successful fetch would
    // fail it.
    EXPECT_EQ(LinesAmong(kLines), (std::vector<std::string>{"Remote config ready!", "Fetching data...",
                                                            "Fetch completed successfully!"}));
    ConfigInfo info = m->client()->Info();
    EXPECT_TRUE(log->Contains("Remote data loaded and ready (last fetch time " + FormatDateTime(info.fetchTime) + ")."));
    engine.reset();  // waits for the completions still queued
    // ShowData ran once the activation had: the value fetched now counts now.
    EXPECT_FALSE(RemoteConfigManager::IsAdsEnable);
}

TEST_F(RemoteConfigManagerTest, ServerChangeTakesEffectInTheRunThatFetchedIt) {
    // "true" first: with nothing active yet, a switch read before the
    // activation would have gone off.
    UseAddress(WriteConfig("true"));
    OneRun();
    // OneRun has already ended the engine, so the activation and the read after it are done.
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
    UseAddress(WriteConfig("false"));  // an emergency "ads off"
    OneRun();
    EXPECT_FALSE(RemoteConfigManager::IsAdsEnable);
    // The static switch still holds false from the run before, whereas a new process would begin
    // with true.
    RemoteConfigManager::IsAdsEnable = true;  // a new program start
    UseAddress(WriteConfig("true"));
    OneRun();
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
}

// A server answer and the log line it must lead to. `last` is a prefix, because the throttled line
// goes on with a time.
struct FailCase {
    const char* name;
    int status;
    const char* body;
    std::vector<const char*> headers;
    double delay;
    const char* last;  // the line after "Fetch encountered an error."
};

class RemoteConfigManagerFailure : public RemoteConfigManagerTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(RemoteConfigManagerFailure, LogsTheErrorAndKeepsTheSwitchOn) {
    const FailCase& c = GetParam();
    LoopbackServer server([&](const auto&) {
        LoopbackServer::Reply r{c.status, c.body, {}, c.delay};
        // Headers are kept as plain strings in the case and added to each reply here.
        for (auto* h : c.headers) r.headers.push_back(h);
        return r;
    });
    // The short timeout of 0.3 seconds is what makes the Timeout case fail, as its reply is held
    // back by 3.0.
    UseAddress(server.Url("/config"), 0.3);
    Run();
    ASSERT_TRUE(Eventually([&] { return Finished(); }));
    auto lines = LinesAmong(kLines);
    // Ready, fetching and error come first in every case; the check also guards the index used
    // below.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Fetch encountered an error.");
    auto all = log->Lines();
    std::string tail;
    // The following line is looked up in the whole log because the throttled line is not in
    // kLines. If there is no such line, `tail` stays empty and the comparison fails.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].text == "Fetch encountered an error." && i + 1 < all.size()) tail = all[i + 1].text;
    EXPECT_EQ(tail.substr(0, std::string(c.last).size()), c.last);
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
}

// Garbage and Timeout answer with status 200, so the status alone does not make a fetch
// successful; only 429 leads to the throttled line.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteConfigManagerFailure,
    ::testing::Values(FailCase{"ServerError", 500, "", {}, 0, "Fetch failed for unknown reason"},
                      FailCase{"Garbage", 200, "%%%garbage{", {}, 0, "Fetch failed for unknown reason"},
                      FailCase{"Timeout", 200, "{}", {}, 3.0, "Fetch failed for unknown reason"},
                      FailCase{"Throttled", 429, "", {"Retry-After: 90"}, 0, "Fetch throttled until "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteConfigManagerTest, ThrottledLineNamesTheRetryTime) {
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply{429, "", {"Retry-After: 90"}, 0}; });
    UseAddress(server.Url("/config"));
    auto* m = Run();
    ASSERT_TRUE(Eventually([&] { return Finished(); }));
    // The expected time comes from the client's own record, so the test need not work out the
    // moment at which the 90 seconds began.
    EXPECT_TRUE(log->Contains("Fetch throttled until " + FormatDateTime(m->client()->Info().throttledEndTime)));
}

TEST_F(RemoteConfigManagerTest, UnreachableServerNeverBlocksTheFrames) {
    // Nothing listens on the free port, so the connection itself fails and no reply ever arrives.
    UseAddress("http://127.0.0.1:" + std::to_string(LoopbackServer::FreePort()) + "/config");
    Run();
    Frames(10);  // frames go on while the worker waits
    ASSERT_TRUE(Eventually([&] { return Finished(); }));
    EXPECT_TRUE(log->Contains("Fetch failed for unknown reason"));
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
}

TEST_F(RemoteConfigManagerTest, GarbageValueLeavesTheSwitchAsItIs) {
    // The JSON escape decodes to the control character 7, which the log must show as \x07 instead
    // of writing it raw.
    UseAddress(WriteConfig("maybe\\u0007"));
    OneRun();
    // Sets a known state, so the second run shows that an unreadable value does not turn the
    // switch off.
    RemoteConfigManager::IsAdsEnable = true;
    OneRun();  // "maybe" is still the active value
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
    EXPECT_TRUE(log->Contains("Remote config value IsAdsEnableGoogle_Version5 = \"maybe\\x07\" is not a boolean; "
                              "the ads switch stays on"));
    bool warned = false;
    // Contains accepts any level, so this loop makes sure that the message is logged as a warning.
    for (auto& w : log->Texts(LogLevel::Warning)) warned |= w.find("is not a boolean") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(RemoteConfigManagerTest, DestroyedWhileFetchingReportsCanceledAndPending) {
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply{200, "{}", {}, 10.0}; });
    UseAddress(server.Url("/config"), 30);
    Run();
    // Waiting for the request to reach the server ensures that the fetch is really under way; the
    // long delay and the 30 second timeout keep it from ending by itself.
    ASSERT_TRUE(Eventually([&] { return !server.requests().empty(); }));
    engine.reset();  // the program ends while the fetch runs
    // Both lines belong to one ending: the fetch is reported as canceled, and the status read
    // afterwards is still pending.
    EXPECT_EQ(LinesAmong(kLines), (std::vector<std::string>{"Remote config ready!", "Fetching data...",
                                                            "Fetch canceled.", "Latest Fetch call still pending."}));
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
}

TEST_F(RemoteConfigManagerTest, UnresolvedDependenciesLogOneErrorAndStop) {
    std::ofstream(temp->File("plainfile")) << "x";
    // The data directory lies below a plain file, so it cannot be created and the dependency check
    // fails.
    settings.dataDir = temp->File("plainfile") + "/data";
    Settings::SetCurrent(settings);
    auto* m = Run();
    ASSERT_TRUE(Eventually([&] { return Finished(); }));
    EXPECT_EQ(log->Texts(LogLevel::Error),
              std::vector<std::string>{"Could not resolve all remote configuration dependencies: UnavailablePermission"});
    EXPECT_EQ(m->dependencyStatus.load(), DependencyStatus::UnavailablePermission);
    // The check comes before everything else: not even \"Remote config ready!\" may appear.
    EXPECT_TRUE(LinesAmong(kLines).empty());
    EXPECT_TRUE(RemoteConfigManager::IsAdsEnable);
}

}  // namespace
}  // namespace sandsmash
