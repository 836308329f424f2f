#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/services/RemoteConfig.h"
#include "tests/services/LoopbackServer.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using testing::LoopbackServer;
using namespace std::chrono_literals;

class RemoteConfigTest : public testing::EngineTest {
protected:
    // The path is the same for each client of a test, which is how a later client finds the state
    // an earlier one saved.
    std::string Data() const { return temp->File("data"); }
    // The default timeout suits loopback and file answers; the tests with a delayed answer pass
    // their own.
    static RemoteConfigSettings At(const std::string& url, double timeout = 3) { return {url, timeout}; }
    // The last two fields mean no extra headers and no delay; a test that needs either builds the
    // Reply itself.
    static LoopbackServer::Reply Json(const std::string& body, int status = 200) { return {status, body, {}, 0}; }
};

// Follows one value through both phases: after the fetch it is stored but GetValue still reports
// StaticValue, and only ActivateAsync turns it into a RemoteValue.
TEST_F(RemoteConfigTest, SuccessfulFetchIsActiveOnlyAfterActivation) {
    LoopbackServer server([](const auto&) {
        // The entries mix a text, a number and a boolean because the client accepts all three; the
        // number 3 is read back below as the text "3".
        return Json(R"({"entries": {"IsAdsEnableGoogle_Version5": "false", "n": 3, "b": true}})");
    });
    RemoteConfigClient client(Data(), At(server.Url("/rc")));
    auto before = WallClock::now();
    Task fetch = client.FetchAsync(0s);
    ASSERT_TRUE(fetch.Wait(5));
    EXPECT_EQ(fetch.Status(), TaskStatus::RanToCompletion);
    ConfigInfo info = client.Info();
    EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Success);
    // The second of slack keeps the check independent of how finely the fetch time is rounded.
    EXPECT_GE(info.fetchTime, before - 1s);
    EXPECT_EQ(client.GetValue("IsAdsEnableGoogle_Version5").source, ValueSource::StaticValue);

    ASSERT_TRUE(client.ActivateAsync().Wait(5));
    ConfigValue v = client.GetValue("IsAdsEnableGoogle_Version5");
    EXPECT_EQ(v.source, ValueSource::RemoteValue);
    EXPECT_FALSE(v.BooleanValue());
    EXPECT_EQ(client.GetValue("n").StringValue(), "3");
    EXPECT_TRUE(client.GetValue("b").BooleanValue());
    // Exactly one request also shows that activation works from the fetched copy and does not ask
    // the server again. ASSERT is needed because the next line indexes the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

// One unusable answer and the reason the client must report for it. The name becomes part of the
// test's name, so it must be unique and hold only letters and digits.
struct FailureCase {
    const char* name;
    int status;
    const char* body;
    FetchFailureReason reason;
};

// The fixture already derives from the gtest Test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. The leading :: is required, since plain testing
// here names sandsmash::testing.
class RemoteConfigFailure : public RemoteConfigTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RemoteConfigFailure, FaultsWithTheReasonAndKeepsActiveValues) {
    const FailureCase& c = GetParam();
    // The server is declared before the client, so it is destroyed after it and the client never
    // outlives the address it talks to.
    LoopbackServer server([&](const auto&) { return Json(c.body, c.status); });
    RemoteConfigClient client(Data(), At(server.Url("/rc")));
    Task fetch = client.FetchAsync(0s);
    ASSERT_TRUE(fetch.Wait(5));
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(client.Info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(client.Info().lastFetchFailureReason, c.reason);
    EXPECT_EQ(client.GetValue("IsAdsEnableGoogle_Version5").source, ValueSource::StaticValue);
}

// Status 200 is not enough for success: the body must parse, be an object at the top level and
// hold an object under "entries". Status 429 counts as Throttled even when no Retry-After header
// says for how long.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteConfigFailure,
    ::testing::Values(FailureCase{"ServerError", 500, "oops", FetchFailureReason::Error},
                      FailureCase{"NotFound", 404, "", FetchFailureReason::Error},
                      FailureCase{"Garbage", 200, "\x01<<not json>>", FetchFailureReason::Error},
                      FailureCase{"EntriesNotAnObject", 200, R"({"entries": [1, 2]})", FetchFailureReason::Error},
                      FailureCase{"TopLevelArray", 200, "[true]", FetchFailureReason::Error},
                      FailureCase{"ThrottledWithoutRetryTime", 429, "", FetchFailureReason::Throttled}),
    [](const auto& info) { return std::string(info.param.name); });

// The retry time must survive a restart: the first client stores it, and the second, over the same
// data directory, has to refuse the fetch by itself.
TEST_F(RemoteConfigTest, TooManyRequestsThrottlesUntilTheRetryTimeAcrossRuns) {
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply{429, "", {"Retry-After: 120"}, 0}; });
    auto before = WallClock::now();
    {
        RemoteConfigClient client(Data(), At(server.Url("/rc")));
        ASSERT_TRUE(client.FetchAsync(0s).Wait(5));
        ConfigInfo info = client.Info();
        EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Throttled);
        // The client adds 120 s to its own clock reading, which falls between the reading in
        // before and the one on the next line. The end therefore lies between before + 120 s and
        // now + 120 s, and each bound is widened by one second.
        EXPECT_GE(info.throttledEndTime, before + 119s);
        EXPECT_LE(info.throttledEndTime, WallClock::now() + 121s);
    }
    RemoteConfigClient later(Data(), At(server.Url("/rc")));
    // The refusal arrives as a faulted Task with the reason Throttled, just as if the server had
    // answered 429 again.
    Task again = later.FetchAsync(0s);
    ASSERT_TRUE(again.Wait(5));
    EXPECT_TRUE(again.IsFaulted());
    EXPECT_EQ(later.Info().lastFetchFailureReason, FetchFailureReason::Throttled);
    EXPECT_EQ(server.requests().size(), 1u);  // the second run did not ask the server
}

// The answer would take 5 s and the client gives up after 0.3 s. The test does not last the full 5
// s, because the server cuts its delay short when it stops.
TEST_F(RemoteConfigTest, SlowServerTimesOutAsAnError) {
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply{200, "{}", {}, 5.0}; });
    RemoteConfigClient client(Data(), At(server.Url("/rc"), 0.3));
    Task fetch = client.FetchAsync(0s);
    ASSERT_TRUE(fetch.Wait(5));
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(client.Info().lastFetchFailureReason, FetchFailureReason::Error);
    // A timeout has no failure reason of its own; only the warning's text tells it from other
    // errors, so the text is checked too.
    bool logged = false;
    for (auto& w : log->Texts(LogLevel::Warning)) logged |= w.find("timed out") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(RemoteConfigTest, FileAddressIsFetched) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the client reads it.
    std::ofstream(temp->File("rc.json")) << R"({"entries": {"IsAdsEnableGoogle_Version5": "true"}})";
    RemoteConfigClient client(Data(), At("file://" + temp->File("rc.json")));
    ASSERT_TRUE(client.FetchAsync(0s).Wait(5));
    EXPECT_EQ(client.Info().lastFetchStatus, LastFetchStatus::Success);
    ASSERT_TRUE(client.ActivateAsync().Wait(5));
    EXPECT_TRUE(client.GetValue("IsAdsEnableGoogle_Version5").BooleanValue());
}

// A refused address is reported like a failed transfer: FetchAsync still returns a Task, which
// faults with the reason Error, and nothing is thrown at the caller.
TEST_F(RemoteConfigTest, UnsupportedSchemeFailsWithoutTransfer) {
    RemoteConfigClient client(Data(), At("ftp://127.0.0.1/rc"));
    Task fetch = client.FetchAsync(0s);
    ASSERT_TRUE(fetch.Wait(5));
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(client.Info().lastFetchFailureReason, FetchFailureReason::Error);
}

// The configured address is outside text: its line shows it redacted, escaped and bounded.
TEST_F(RemoteConfigTest, TheConfiguredAddressIsLoggedRedactedAndEscaped) {
    RemoteConfigClient client(Data(), At("ftp://me:secret@127.0.0.1/rc\x1b[2J\n[error] forged" + std::string(3000, 'a') +
                                         "?token=abc"));
    ASSERT_TRUE(client.FetchAsync(0s).Wait(5));
    const auto warnings = log->Texts(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& w = warnings[0];
    EXPECT_EQ(w.rfind("Remote config address \"ftp://127.0.0.1/rc\\x1b[2J\\n[error] forged", 0), 0u) << w;
    EXPECT_EQ(w.find("secret"), std::string::npos);
    EXPECT_EQ(w.find("token"), std::string::npos);
    EXPECT_EQ(w.find_first_of("\x1b\n"), std::string::npos);
    EXPECT_LT(w.size(), 300u);
}

TEST_F(RemoteConfigTest, ActivatedValuesAreActiveInTheNextRun) {
    std::ofstream(temp->File("rc.json")) << R"({"entries": {"IsAdsEnableGoogle_Version5": "false"}})";
    {
        RemoteConfigClient first(Data(), At("file://" + temp->File("rc.json")));
        ASSERT_TRUE(first.FetchAsync(0s).Wait(5));
        ASSERT_TRUE(first.ActivateAsync().Wait(5));
    }
    // This address cannot deliver anything and no fetch is started, so a RemoteValue can come only
    // from the state the first client saved.
    RemoteConfigClient second(Data(), At("file:///nonexistent"));
    ASSERT_TRUE(second.SetDefaultsAsync({}).Wait(5));  // the stored state is read first
    ConfigValue v = second.GetValue("IsAdsEnableGoogle_Version5");
    EXPECT_EQ(v.source, ValueSource::RemoteValue);
    EXPECT_FALSE(v.BooleanValue());
}

// Defaults of different types are read back through the same text and boolean accessors, for
// example the integer 1 as "1". A key without a default or an active value gives StaticValue,
// which is why the source of "b" is checked and not only its false value.
TEST_F(RemoteConfigTest, DefaultsAnswerUntilAValueIsActive) {
    RemoteConfigClient client(Data(), At("file:///nonexistent"));
    ASSERT_TRUE(client.SetDefaultsAsync({{"s", std::string("default local string")},
                                          {"i", int32_t{1}},
                                          {"f", 1.0},
                                          {"b", false}})
                    .Wait(5));
    EXPECT_EQ(client.GetValue("s").StringValue(), "default local string");
    EXPECT_EQ(client.GetValue("i").StringValue(), "1");
    EXPECT_EQ(client.GetValue("b").source, ValueSource::DefaultValue);
    EXPECT_FALSE(client.GetValue("b").BooleanValue());
    EXPECT_EQ(client.GetValue("missing").source, ValueSource::StaticValue);
}

// The client's destructor must cancel the transfer and run the continuation before it returns:
// after is checked straight after the scope, without a wait.
TEST_F(RemoteConfigTest, DestroyingTheClientCancelsARunningFetchAndRunsItsContinuation) {
    // The 10 s delay and the 30 s timeout are both far longer than the scope below lasts, so only
    // the destructor can end the fetch.
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply{200, "{}", {}, 10.0}; });
    // Declared outside the client's scope because the continuation writes to it while the client
    // is being destroyed. It is atomic since that may happen on another thread, and -1 would show
    // that the continuation never ran.
    std::atomic<int> seen{-1};
    Task after;
    {
        RemoteConfigClient client(Data(), At(server.Url("/rc"), 30));
        // The loop after this line waits until the server has received the request, so the
        // cancellation meets a transfer in progress and not one still waiting to start.
        after = client.FetchAsync(0s).ContinueWith([&](const Task& t) { seen = static_cast<int>(t.Status()); });
        while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(after.IsCompleted());
    EXPECT_EQ(seen.load(), static_cast<int>(TaskStatus::Canceled));
}

TEST_F(RemoteConfigTest, DependencyCheckNeedsAWritableDataDirectory) {
    RemoteConfigClient ok(Data(), At("file:///x"));
    Task good = ok.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(good.Wait(5));
    EXPECT_EQ(static_cast<DependencyStatus>(good.Result()), DependencyStatus::Available);

    std::ofstream(temp->File("plainfile")) << "x";
    // A path below a regular file can never be made a directory, whatever rights the test runs
    // with, so the check fails even for root, where a read-only directory might not.
    RemoteConfigClient bad(temp->File("plainfile") + "/sub", At("file:///x"));
    Task refused = bad.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(refused.Wait(5));
    EXPECT_EQ(static_cast<DependencyStatus>(refused.Result()), DependencyStatus::UnavailablePermission);
}

// Each row gives a text, whether TryBoolean accepts it, and the boolean it stands for. Rejected
// texts such as "maybe" or "2" carry false, because BooleanValue falls back to false for them.
TEST(ConfigValue, BooleanTexts) {
    struct Case {
        const char* text;
        bool convertible, value;
    } cases[] = {{"true", true, true}, {"TRUE", true, true}, {"1", true, true},   {"yes", true, true},
                 {"on", true, true},   {"false", true, false}, {"0", true, false}, {"", true, false},
                 {"off", true, false}, {"maybe", false, false}, {"2", false, false}, {"tru", false, false}};
    for (const auto& c : cases) {
        ConfigValue v{c.text, ValueSource::RemoteValue};
        // Starts as the opposite of the expected result, so a TryBoolean that returned true
        // without writing would be caught: for "true", out begins as false and must become true.
        bool out = !c.value;
        EXPECT_EQ(v.TryBoolean(out), c.convertible) << c.text;
        if (c.convertible) {
            EXPECT_EQ(out, c.value) << c.text;
        }
        EXPECT_EQ(v.BooleanValue(), c.value) << c.text;
    }
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {

// Spaces before a JSON value are legal, so the size alone can make the client refuse this answer.
TEST_F(RemoteConfigTest, OversizedAnswerIsAnErrorAndNotKept) {
    std::string huge(3 << 20, ' ');  // 3 MiB of padding around an otherwise valid answer
    huge += R"({"entries": {"IsAdsEnableGoogle_Version5": "false"}})";
    // The handler holds huge by reference, so the string must be declared before the server and
    // outlive it.
    LoopbackServer server([&](const auto&) { return LoopbackServer::Reply{200, huge, {}, 0}; });
    RemoteConfigClient client(Data(), At(server.Url("/rc")));
    Task fetch = client.FetchAsync(0s);
    // The wait is longer than elsewhere to leave room for the larger transfer.
    ASSERT_TRUE(fetch.Wait(10));
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(client.Info().lastFetchFailureReason, FetchFailureReason::Error);
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so that two reads can be compared byte for byte. A file that is missing or
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Milliseconds since the clock's epoch, the unit of the stored fields whose names end in TimeMs.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now().time_since_epoch()).count();
}

// A save that fails halfway must leave the previous file untouched. The first client saves a good
// state, the second one's save hits a full device, and a third must still read the first one's
// value.
TEST_F(RemoteConfigTest, FullDiskKeepsTheStoredStateWhole) {
    const std::string answer = temp->File("rc.json");
    std::ofstream(answer) << R"({"entries": {"IsAdsEnableGoogle_Version5": "false"}})";
    {
        RemoteConfigClient first(Data(), At("file://" + answer));
        ASSERT_TRUE(first.FetchAsync(0s).Wait(5));
        ASSERT_TRUE(first.ActivateAsync().Wait(5));
    }
    // The test depends on the client's file name and on its saving through the same name with .tmp
    // added; if either changes, the symlink below no longer gets in the way of the save.
    const std::string state = Data() + "/remote_config.json";
    const std::string good = ReadAll(state);
    ASSERT_NE(good.find("IsAdsEnableGoogle_Version5"), std::string::npos);

    // The next save's temporary file meets a full disk.
    fs::create_symlink("/dev/full", state + ".tmp");
    std::ofstream(answer) << R"({"entries": {"IsAdsEnableGoogle_Version5": "true", "more": "values"}})";
    {
        // The scope ends before the checks, so anything the client still writes while closing is
        // covered by them as well.
        RemoteConfigClient second(Data(), At("file://" + answer));
        ASSERT_TRUE(second.FetchAsync(0s).Wait(5));
    }
    // symlink_status looks at the entry itself without following it. Had the failed temporary file
    // been renamed into place, the state would now be a link to /dev/full, and this would show it.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(state)));
    EXPECT_EQ(ReadAll(state), good);
    EXPECT_FALSE(fs::exists(fs::symlink_status(state + ".tmp")));
    auto warnings = log->Texts(LogLevel::Warning);
    ASSERT_FALSE(warnings.empty());
    // rfind with position 0 tests for a prefix, so whatever follows the path in the message is
    // left open.
    EXPECT_EQ(warnings[0].rfind("Remote config state not saved, the previous one is kept: cannot write " + state, 0),
              0u)
        << warnings[0];

    RemoteConfigClient third(Data(), At("file:///nonexistent"));
    ASSERT_TRUE(third.SetDefaultsAsync({}).Wait(5));
    // The second answer said "true"; "false" proves that the value came from the first client's
    // file.
    EXPECT_EQ(third.GetValue("IsAdsEnableGoogle_Version5").StringValue(), "false");
}

// The times are texts pasted unquoted into the JSON, since some rows hold numbers that no int64_t
// can, such as 1e30.
struct StoredTimes {
    const char* name;
    // The order matters to the rows below: they fill fetchedTimeMs, activeTimeMs, fetchTimeMs and
    // throttledEndTimeMs in turn.
    std::string fetched, active, fetch, throttledEnd;  // JSON numbers (ms)
};

class StoredTimesAreClamped : public RemoteConfigTest, public ::testing::WithParamInterface<StoredTimes> {};

// A clock once set forward, or a damaged file, must not block fetching or
// activation, nor overflow the conversion to time points.
TEST_P(StoredTimesAreClamped, ToNowAndTheLongestThrottleAndAreRewritten) {
    const StoredTimes& c = GetParam();
    // No client has run yet to create the directory, and opening an ofstream does not create one.
    fs::create_directories(Data());
    std::ofstream(Data() + "/remote_config.json")
        << R"({"fetched": {"IsAdsEnableGoogle_Version5": "true"}, "active": {"IsAdsEnableGoogle_Version5": "true"},)"
        << R"("fetchedTimeMs": )" << c.fetched << R"(, "activeTimeMs": )" << c.active << R"(, "fetchTimeMs": )"
        << c.fetch << R"(, "throttledEndTimeMs": )" << c.throttledEnd
        << R"(, "lastFetchStatus": 0, "lastFetchFailureReason": 0})";
    const std::string answer = temp->File("rc.json");
    std::ofstream(answer) << R"({"entries": {"IsAdsEnableGoogle_Version5": "false"}})";

    RemoteConfigClient client(Data(), At("file://" + answer));
    ASSERT_TRUE(client.SetDefaultsAsync({}).Wait(5));  // the stored state is read first
    // Read after the state was loaded, so a time clamped to the clock at loading cannot be later
    // than this.
    const auto now = WallClock::now();
    ConfigInfo info = client.Info();
    EXPECT_LE(info.fetchTime, now);
    EXPECT_GE(info.fetchTime.time_since_epoch().count(), 0);
    // The longest throttle accepted is a day, 86,400 s. A stored end in 2255 must therefore come
    // back as at most this time tomorrow.
    EXPECT_LE(info.throttledEndTime, now + std::chrono::seconds(24 * 3600));
    EXPECT_GE(info.throttledEndTime.time_since_epoch().count(), 0);
    EXPECT_TRUE(log->Contains("Remote config state " + Data() + "/remote_config.json" +
                              " held times outside now and the longest throttle; corrected"));

    // Rewritten sane: the next start reads it without correcting again.
    auto stored = nlohmann::json::parse(ReadAll(Data() + "/remote_config.json"));
    for (const char* key : {"fetchedTimeMs", "activeTimeMs", "fetchTimeMs"})
        EXPECT_LE(stored[key].get<int64_t>(), NowMs()) << key;
    EXPECT_LE(stored["throttledEndTimeMs"].get<int64_t>(), NowMs() + 24 * 3600 * 1000LL);

    // Unless a throttle is still running, a fetch goes out and activates now.
    if (info.throttledEndTime <= now) {
        ASSERT_TRUE(client.FetchAsync(0s).Wait(5));
        ASSERT_TRUE(client.ActivateAsync().Wait(5));
        // The stored copies say "true", so "false" shows that the new answer was both fetched and
        // activated.
        EXPECT_EQ(client.GetValue("IsAdsEnableGoogle_Version5").StringValue(), "false");
    }
}

// The LL suffix matters: 30 days are 2,592,000,000 ms, more than a 32-bit int can hold.
const std::string kIn30Days = std::to_string(NowMs() + 30LL * 24 * 3600 * 1000);

// The rows go from one wrong field to values no time point can hold. On a clock that counts
// nanoseconds in 64 bits, 9000000000000 ms is 9.0e18 and just fits, while 9300000000000 ms is
// 9.3e18 and passes the limit of about 9.22e18.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredTimesAreClamped,
    ::testing::Values(StoredTimes{"ActiveTimeAMonthAhead", "1000", kIn30Days, "1000", "0"},
                      StoredTimes{"EverythingAMonthAhead", kIn30Days, kIn30Days, kIn30Days, "0"},
                      StoredTimes{"ThrottledUntil2255", "1000", "1000", "1000", "9000000000000"},
                      StoredTimes{"BeyondTimePoints", "9300000000000", "-9300000000000", "9223372036854775807",
                                  "-9223372036854775808"},
                      StoredTimes{"BeyondInt64", "18446744073709551615", "1e30", "-1e30", "18446744073709551615"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the clamping test: times written by a normal fetch and activation must pass
// the next start without a correction. The log is shared by both clients, so a warning from either
// one fails the test.
TEST_F(RemoteConfigTest, SaneStoredTimesAreLeftAsTheyAre) {
    std::ofstream(temp->File("rc.json")) << R"({"entries": {"a": "1"}})";
    {
        RemoteConfigClient first(Data(), At("file://" + temp->File("rc.json")));
        ASSERT_TRUE(first.FetchAsync(0s).Wait(5));
        ASSERT_TRUE(first.ActivateAsync().Wait(5));
    }
    RemoteConfigClient second(Data(), At("file:///nonexistent"));
    ASSERT_TRUE(second.SetDefaultsAsync({}).Wait(5));
    EXPECT_TRUE(log->Texts(LogLevel::Warning).empty());
    EXPECT_EQ(second.GetValue("a").StringValue(), "1");
}

// The JSON parser turns the escapes in the key into a real line break and escape character. Logged
// raw, they could begin a false log line or control a terminal, so the warning must show them as
// \n and \x1b. The array value is what makes the entry unusable and brings up the warning.
TEST_F(RemoteConfigTest, KeyNamesOfABadAnswerAreLoggedEscaped) {
    std::ofstream(temp->File("rc.json")) << R"({"entries": {"x\n[error] forged\u001b[2J": [1]}})";
    RemoteConfigClient client(Data(), At("file://" + temp->File("rc.json")));
    ASSERT_TRUE(client.FetchAsync(0s).Wait(5));
    EXPECT_EQ(log->Texts(LogLevel::Warning),
              std::vector<std::string>{
                  "Remote config value for \"x\\n[error] forged\\x1b[2J\" is not a text, number or boolean; ignored"});
}

}  // namespace
}  // namespace sandsmash
