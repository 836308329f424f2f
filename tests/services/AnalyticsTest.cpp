/*
 * Checks that logged events are kept in a SQLite file until a server has accepted them, and that
 * each is delivered once. The client stores events in the file and uploads them in batches in the
 * background, so the tests wait with Flush, WaitUntilDelivered or a polling helper, then read the
 * file through a connection of their own or look at what a local HTTP server collected. Further
 * tests use the queue class without a client, and the last ones hand it damaged files, which have
 * to be moved aside and replaced.
 */
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/Persist.h"
#include "engine/services/Analytics.h"
#include "tests/services/LoopbackServer.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using testing::LoopbackServer;

class AnalyticsTest : public testing::EngineTest {
protected:
    std::string Data() const { return temp->File("data"); }

    // Reads the file through a second connection, so the client must have been flushed or closed
    // before. A file that cannot be opened gives an empty list, just as an empty queue does.
    std::vector<AnalyticsEvent> Queue() const {
        AnalyticsQueue q;
        if (!q.Open(AnalyticsQueue::PathIn(Data()), true, nullptr)) return {};
        return q.Oldest(1000);
    }

    // Small batches and short waits let several failures and uploads fit into a test: retries
    // start 0.05 s apart and are never more than 0.2 s apart.
    static AnalyticsSettings Fast(const std::string& endpoint) {
        AnalyticsSettings a;
        a.endpoint = endpoint;
        a.batchSize = 3;
        a.timeoutSeconds = 2;
        a.initialBackoffSeconds = 0.05;
        a.maxBackoffSeconds = 0.2;
        return a;
    }

    // Bounded wait for a condition another thread makes true.
    template <class F>
    static bool Eventually(F f, double seconds = 10) {
        // The steady clock keeps the limit right even if the system time is changed during the
        // wait.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (f()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look, for a condition that came true during the final sleep.
        return f();
    }
};

// Records which event ids a server accepted (answered 2xx for).
struct Collector {
    // Guards both fields below: the server calls Take while a test is running, so tests lock this
    // before they read them.
    std::mutex mutex;
    std::vector<std::string> accepted;
    // Counts every reply, refusals included, while accepted grows only with a 200.
    int answered = 0;

    LoopbackServer::Reply Take(const LoopbackServer::Received& r, int status) {
        std::lock_guard<std::mutex> lock(mutex);
        ++answered;
        if (status == 200) {
            // With exceptions turned off, a malformed body gives a discarded value that is not an
            // object, so it adds no ids instead of throwing inside the server's handler.
            auto doc = nlohmann::json::parse(r.body, nullptr, false);
            if (doc.is_object() && doc.contains("events"))
                for (auto& e : doc["events"]) accepted.push_back(e.value("id", ""));
        }
        return {status, "", {}, 0};
    }
};

TEST_F(AnalyticsTest, WithoutEndpointEventsWaitInTheQueueInOrder) {
    AnalyticsClient client;
    // Default settings name no endpoint, so nothing is uploaded and the events stay in the file
    // for the checks.
    client.Open(Data(), AnalyticsSettings{});
    client.LogEvent("main_menu", "main_menu_started", "main_menu_started");
    client.LogEvent("mode_selection", "mode_selection_started", "mode_selection_started");
    // A number as the third argument stores a numeric event, whose value is read from number and
    // not from text.
    client.LogEvent("stats", "score", 2.5);
    ASSERT_TRUE(client.Flush(5));
    auto q = Queue();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].name, "main_menu");
    EXPECT_EQ(q[0].param, "main_menu_started");
    EXPECT_EQ(q[0].text, "main_menu_started");
    EXPECT_EQ(q[1].name, "mode_selection");
    EXPECT_TRUE(q[2].numeric);
    EXPECT_DOUBLE_EQ(q[2].number, 2.5);
    EXPECT_NE(q[0].id, q[1].id);
    EXPECT_NE(DescribeEvent(q[0]).find("main_menu main_menu_started=main_menu_started"), std::string::npos);
}

TEST_F(AnalyticsTest, EventsLoggedBeforeOpenAreKept) {
    AnalyticsClient client;
    // There is no file yet, so the client has to hold this event and write it once Open has named
    // the directory.
    client.LogEvent("early", "e", "e");
    client.Open(Data(), AnalyticsSettings{});
    ASSERT_TRUE(client.Flush(5));
    ASSERT_EQ(Queue().size(), 1u);
}

TEST_F(AnalyticsTest, ServerDownThenUpDeliversEveryEventExactlyOnce) {
    // Nothing listens on this port at first, so uploads fail to connect. The server started later
    // takes the same number, because the client keeps the endpoint it was opened with.
    int port = LoopbackServer::FreePort();
    AnalyticsClient client;
    client.Open(Data(), Fast("http://127.0.0.1:" + std::to_string(port) + "/events"));
    for (int i = 0; i < 10; ++i) client.LogEvent("screen", "p" + std::to_string(i), "v");
    ASSERT_TRUE(client.Flush(5));
    // Two failures are needed for the log check below: after only one, a line per attempt and a
    // line per streak would look the same.
    ASSERT_TRUE(Eventually([&] { return client.failedUploads() >= 2; }));
    EXPECT_EQ(client.queuedCount(), 10);
    int failedLines = 0;
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test; its result adds 0 or 1.
    for (auto& w : log->Texts(LogLevel::Warning)) failedLines += w.rfind("Analytics upload failed;", 0) == 0;
    EXPECT_EQ(failedLines, 1);  // once per failure streak, not per attempt

    Collector got;
    LoopbackServer server([&](const LoopbackServer::Received& r) { return got.Take(r, 200); }, port);
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(client.WaitUntilDelivered(10));
    client.Close();

    std::lock_guard<std::mutex> lock(got.mutex);
    ASSERT_EQ(got.accepted.size(), 10u);
    // A set drops repeated ids, so ten in the list and ten in the set together mean that nothing
    // was lost or sent twice.
    EXPECT_EQ(std::set<std::string>(got.accepted.begin(), got.accepted.end()).size(), 10u);
    for (const auto& req : server.requests()) {
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.path, "/events");
    }
    EXPECT_EQ(client.uploadedCount(), 10);
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(log->Contains("Analytics upload works again"));
}

TEST_F(AnalyticsTest, RejectedBatchesStayQueuedUntilAccepted) {
    Collector got;
    std::atomic<int> calls{0};
    // The counter is raised before it is compared: requests one and two get a 503, and from the
    // third on the answer is 200.
    LoopbackServer server([&](const LoopbackServer::Received& r) { return got.Take(r, ++calls <= 2 ? 503 : 200); });
    AnalyticsClient client;
    client.Open(Data(), Fast(server.Url("/e")));
    for (int i = 0; i < 7; ++i) client.LogEvent("screen", "p", std::to_string(i));
    ASSERT_TRUE(client.WaitUntilDelivered(10));
    client.Close();
    std::lock_guard<std::mutex> lock(got.mutex);
    EXPECT_EQ(got.accepted.size(), 7u);
    EXPECT_EQ(std::set<std::string>(got.accepted.begin(), got.accepted.end()).size(), 7u);
    EXPECT_GE(got.answered, 5);  // two refusals, then at least three batches of at most three
}

TEST_F(AnalyticsTest, QueueSurvivesARestartAndIsSentInTheNextRun) {
    {
        AnalyticsClient offline;
        offline.Open(Data(), AnalyticsSettings{});
        for (int i = 0; i < 3; ++i) offline.LogEvent("screen", "p", std::to_string(i));
    }  // closing writes what is pending
    ASSERT_EQ(Queue().size(), 3u);
    Collector got;
    LoopbackServer server([&](const LoopbackServer::Received& r) { return got.Take(r, 200); });
    // This client logs nothing itself, so the three events the server receives can only come from
    // the file.
    AnalyticsClient online;
    online.Open(Data(), Fast(server.Url("/e")));
    ASSERT_TRUE(online.WaitUntilDelivered(10));
    std::lock_guard<std::mutex> lock(got.mutex);
    EXPECT_EQ(got.accepted.size(), 3u);
}

TEST_F(AnalyticsTest, FullQueueDropsTheOldestWithALogLine) {
    AnalyticsSettings a;
    a.maxQueuedEvents = 5;
    AnalyticsClient client;
    client.Open(Data(), a);
    // Eight events for five places: 0, 1 and 2 are dropped, and 3 to 7 stay in their order.
    for (int i = 0; i < 8; ++i) client.LogEvent("screen", "n", std::to_string(i));
    ASSERT_TRUE(client.Flush(5));
    auto q = Queue();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q.front().text, "3");
    EXPECT_EQ(q.back().text, "7");
    EXPECT_EQ(client.droppedCount(), 3);
    bool logged = false;
    for (auto& w : log->Texts(LogLevel::Warning)) logged |= w.find("Analytics queue is full (5 events)") == 0;
    EXPECT_TRUE(logged);
}

TEST_F(AnalyticsTest, NonHttpEndpointIsRefusedAndEventsStayLocal) {
    AnalyticsClient client;
    client.Open(Data(), Fast("file:///tmp/steal"));
    client.LogEvent("screen", "p", "v");
    ASSERT_TRUE(client.Flush(5));
    EXPECT_EQ(Queue().size(), 1u);
    ASSERT_EQ(log->Texts(LogLevel::Error).size(), 1u);
    // The endpoint is refused once, when the client opens, and not tried on each upload, so there
    // is one error line and no failed upload.
    EXPECT_EQ(client.failedUploads(), 0);
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {

TEST(AnalyticsQueueTest, PagesInOrderAndDescribesOneEventALine) {
    testing::TempDir dir;
    AnalyticsQueue q;
    ASSERT_TRUE(q.Open(AnalyticsQueue::PathIn(dir.path().string()), false, nullptr));
    std::vector<AnalyticsEvent> in(5);
    for (int i = 0; i < 5; ++i) {
        in[i].id = std::to_string(i);
        in[i].timeMs = 1714557600000 + i;  // 2024-05-01 10:00:00 UTC
        in[i].name = "screen";
        in[i].param = "p";
        in[i].text = i == 4 ? "two\nlines" : std::to_string(i);
    }
    // Append returns how many old events it dropped to stay within the limit, here none of a
    // possible 100.
    ASSERT_EQ(q.Append(in, 100), 0);
    // After returns events whose seq is greater than the one given, up to the limit. Starting from
    // 0 and passing on the last seq of each page walks the queue without gaps or repeats.
    auto first = q.After(0, 2);
    ASSERT_EQ(first.size(), 2u);
    auto rest = q.After(first.back().seq, 10);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].text, "2");
    EXPECT_EQ(DescribeEvent(first[0]), "2024-05-01T10:00:00.000Z screen p=0");
    // The line break in the text comes out as a backslash and an n, so one event still takes one
    // line.
    EXPECT_EQ(DescribeEvent(rest[2]), "2024-05-01T10:00:00.004Z screen p=two\\nlines");
    ASSERT_TRUE(q.Remove({first[0].seq}));
    EXPECT_EQ(q.Count(), 4);
}

// Appends and removals are what must survive a reload in the browser, so each
// committed one asks for persistence; reads do not.
TEST(AnalyticsQueueTest, EachCommittedChangeAsksForPersistence) {
    testing::TempDir dir;
    AnalyticsQueue q;
    ASSERT_TRUE(q.Open(AnalyticsQueue::PathIn(dir.path().string()), false, nullptr));
    std::vector<AnalyticsEvent> in(3);
    for (int i = 0; i < 3; ++i) in[i].id = std::to_string(i);
    // The counter belongs to the whole process, so only differences from this value mean anything.
    const long long before = platform::persistRequests();
    ASSERT_EQ(q.Append(in, 100), 0);
    EXPECT_EQ(platform::persistRequests() - before, 1);
    auto all = q.Oldest(10);
    q.Count();
    EXPECT_EQ(platform::persistRequests() - before, 1);
    // Two events removed in one call are one committed change and ask for persistence once.
    ASSERT_TRUE(q.Remove({all[0].seq, all[1].seq}));
    EXPECT_EQ(platform::persistRequests() - before, 2);
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {

// One kind of damage: make writes the bad file at the given path, and name becomes part of the
// test name.
struct DamagedQueue {
    const char* name;
    void (*make)(const std::string& path);
};

// Writes 7500 bytes of plain text. They do not begin with the SQLite header, so the file is not
// recognised as a database at all.
void Garbage(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 500; ++i) out << "not a database ";
}

// Builds the file with plain SQLite calls, which allows layouts the queue would not create. The
// connection is closed before returning, because some callers go on to edit the file's bytes.
void SqlFile(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// This file and the one from OlderLayout are sound databases with an events table that lacks
// columns such as time_ms, so the fault lies in the layout and not in the bytes.
void ForeignEvents(const std::string& path) { SqlFile(path, "CREATE TABLE events(id INTEGER, payload BLOB)"); }
void OlderLayout(const std::string& path) {
    SqlFile(path, "CREATE TABLE events(seq INTEGER PRIMARY KEY, uid TEXT, name TEXT, param TEXT)");
}
// The queue's table and a padding table over many pages.
constexpr const char* kPaddedQueue =
    "CREATE TABLE events(seq INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, time_ms INTEGER NOT NULL,"
    " name TEXT NOT NULL, param TEXT NOT NULL, numeric INTEGER NOT NULL, text_value TEXT, number_value REAL);"
    "CREATE TABLE pad(x TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
    " INSERT INTO pad SELECT hex(randomblob(64)) FROM n;";

void Truncated(const std::string& path) {
    // The padding is 2000 rows of 128 characters, about 256 kB, so the cut takes away nearly the
    // whole file.
    SqlFile(path, kPaddedQueue);
    std::filesystem::resize_file(path, 4096 + 100);  // cut inside the second page
}

// A queue whose schema reads but whose pages do not: only the integrity check finds it.
void CorruptPage(const std::string& path) {
    SqlFile(path, kPaddedQueue);
    // Opening for both reading and writing keeps the existing content; writing alone would empty
    // the file first.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // With SQLite's default pages of 4096 bytes this is the start of the sixth page. The first
    // page, with the file header and the schema, stays intact.
    f.seekp(4096 * 5);
    f << std::string(512, '\xff');
}

// Descriptors this process holds open.
int OpenDescriptors() {
    int n = 0;
    // Linux lists each open descriptor here as a symbolic link. The iterator's own descriptor is
    // counted too, but in every call, so it cancels out when two counts are compared.
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
}

// A queue that fails its integrity check is closed for good: no connection,
// memory or descriptor stays behind (the sanitizer build checks the memory).
TEST_F(AnalyticsTest, ADamagedQueueLeavesNoConnectionBehind) {
    std::filesystem::create_directories(Data());
    const std::string path = AnalyticsQueue::PathIn(Data());
    CorruptPage(path);
    // Taken after the damaged file has been written and closed, so a higher count later can only
    // come from the queue.
    const int before = OpenDescriptors();
    {
        AnalyticsQueue q;
        std::string error;
        bool damaged = false;
        EXPECT_FALSE(q.Open(path, false, &error, &damaged));
        EXPECT_TRUE(damaged);
        EXPECT_EQ(error, "the file fails its integrity check");
        EXPECT_FALSE(q.isOpen());
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

class DamagedQueueFile : public AnalyticsTest, public ::testing::WithParamInterface<DamagedQueue> {};

TEST_P(DamagedQueueFile, IsMovedAsideOnceAndEventsAreKeptAgain) {
    std::filesystem::create_directories(Data());
    const std::string path = AnalyticsQueue::PathIn(Data());
    GetParam().make(path);
    {
        // The inner scope ends the client, which writes its pending events and closes the file
        // before it is read back.
        AnalyticsClient client;
        client.Open(Data(), AnalyticsSettings{});
        for (int i = 0; i < 3; ++i) client.LogEvent("screen", "p", std::to_string(i));
    }
    EXPECT_EQ(Queue().size(), 3u);
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The reason in brackets differs from one kind of damage to the next, so only the text before
    // and after it is compared.
    EXPECT_EQ(errors[0].rfind("Analytics queue " + path + " could not be read (", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("; moved it to " + path + ".corrupt-"), std::string::npos) << errors[0];
    int aside = 0;
    for (auto& entry : std::filesystem::directory_iterator(Data()))
        aside += entry.path().filename().string().rfind("analytics.db.corrupt-", 0) == 0;
    EXPECT_GE(aside, 1);

    // The next run uses the fresh queue without complaint.
    log->Clear();
    {
        AnalyticsClient again;
        again.Open(Data(), AnalyticsSettings{});
        again.LogEvent("screen", "p", "3");
    }
    // Three events from the first run and one from this one: the replacement file was kept and not
    // set aside again.
    EXPECT_EQ(Queue().size(), 4u);
    EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
}

// The name is used as it stands in the test name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Files, DamagedQueueFile,
                         ::testing::Values(DamagedQueue{"NotADatabase", Garbage},
                                           DamagedQueue{"ForeignTable", ForeignEvents},
                                           DamagedQueue{"OlderLayout", OlderLayout},
                                           DamagedQueue{"Truncated", Truncated},
                                           DamagedQueue{"CorruptPage", CorruptPage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sandsmash
