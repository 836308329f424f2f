#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Persist.h"
#include "engine/core/PreferenceStore.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetStderrEnabled(false);
        log = std::make_shared<LogCapture>();
        Log::AddSink(log);
    }
    // The sink list outlives the test, so the capture has to be taken out again.
    void TearDown() override { Log::RemoveSink(log); }
    testing::TempDir dir;
    std::shared_ptr<LogCapture> log;
};

TEST_F(Preferences, AbsentKeysReadAsTheDefaultOrZero) {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(dir.File("p.db")));
    EXPECT_EQ(store.GetInt("Money"), 0);
    EXPECT_EQ(store.GetInt("Money", 40), 40);
    EXPECT_EQ(store.GetFloat("Volume"), 0.0f);
    EXPECT_EQ(store.GetString("Selected"), "");
    EXPECT_EQ(store.GetString("Selected", "Ball"), "Ball");
    EXPECT_FALSE(store.HasKey("Money"));
}

TEST_F(Preferences, ValuesSurviveAReopen) {
    {
        PreferenceStore store;
        store.Open(dir.File("p.db"));
        store.SetInt("LastLevel", 7);
        // The lowest int. It is written as a subtraction because 2147483648 does not fit an int
        // before the minus sign is applied.
        store.SetInt("Money", -2147483647 - 1);
        store.SetFloat("Volume", 0.25f);
        store.SetString("Selected", "Football ⚽");
        store.SetInt("LastLevel", 8);  // overwrite
    }
    PreferenceStore store;
    store.Open(dir.File("p.db"));
    EXPECT_EQ(store.GetInt("LastLevel"), 8);
    EXPECT_EQ(store.GetInt("Money"), -2147483647 - 1);
    EXPECT_FLOAT_EQ(store.GetFloat("Volume"), 0.25f);
    EXPECT_EQ(store.GetString("Selected"), "Football ⚽");
    // A value of another kind reads as the default.
    EXPECT_EQ(store.GetInt("Selected", 5), 5);
    store.DeleteKey("Money");
    EXPECT_FALSE(store.HasKey("Money"));
}

TEST_F(Preferences, KeysAreDataNotSql) {
    PreferenceStore store;
    store.Open(dir.File("p.db"));
    // The quote would end a string literal if the key were pasted into a statement. Reading both
    // keys back shows that the table is still there.
    const std::string nasty = "x'); DROP TABLE prefs; --";
    store.SetInt(nasty, 3);
    store.SetInt("other", 4);
    EXPECT_EQ(store.GetInt(nasty), 3);
    EXPECT_EQ(store.GetInt("other"), 4);
}

TEST_F(Preferences, AWriteIsDurableWhenTheCallReturns) {
    std::string path = dir.File("p.db");
    // The writes happen in a child process, so that it can be killed without ending the test run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceStore store;
        store.Open(path);
        store.SetInt("UnlockedPlayer3", 1);
        store.SetString("Selected", "Gold");
        raise(SIGKILL);  // no destructor, no close
        // Reached only if raise fails; it keeps the child from running on into the parent's
        // checks.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Confirms that the child died from a signal, since a normal exit would prove nothing about
    // durability.
    ASSERT_TRUE(WIFSIGNALED(status));
    PreferenceStore store;
    store.Open(path);
    EXPECT_EQ(store.GetInt("UnlockedPlayer3"), 1);
    EXPECT_EQ(store.GetString("Selected"), "Gold");
}

TEST_F(Preferences, CorruptFileIsMovedAsideAndAFreshStoreUsed) {
    std::string path = dir.File("p.db");
    {
        std::ofstream garbage(path, std::ios::binary);
        garbage << std::string(4096, '\x5a');
    }
    PreferenceStore store;
    // Open still succeeds, because a new store takes over the path once the bad file has been
    // moved away.
    EXPECT_TRUE(store.Open(path));
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos);
    store.SetInt("Level", 2);
    EXPECT_EQ(store.GetInt("Level"), 2);
    int asideFiles = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path()))
        asideFiles += entry.path().filename().string().find("p.db.corrupt-") == 0;
    EXPECT_EQ(asideFiles, 1);
}

// Files beside the store whose name starts with `prefix`.
int FilesStartingWith(const std::filesystem::path& dir, const std::string& prefix) {
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

// Another program's connection to the same file (SQLite keeps the locks of
// connections within one process apart just as between processes).
struct OtherConnection {
    explicit OtherConnection(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
    }
    ~OtherConnection() { sqlite3_close(db); }
    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3* db = nullptr;
};

void StoreMoney(const std::string& path, int money) {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(path));
    store.SetInt("Money", money);
}

// A lock held past the busy timeout is no damage: the file and the player's
// coins stay, the run goes on read-only with one warning.
TEST_F(Preferences, AFileLockedPastTheTimeoutIsLeftAloneAndTheRunIsReadOnly) {
    const std::string path = dir.File("prefs.db");
    StoreMoney(path, 500);
    {
        OtherConnection other(path);
        ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
        PreferenceStore store;
        const long long persists = platform::persistRequests();
        EXPECT_FALSE(store.Open(path));
        EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
        ASSERT_EQ(log->Texts(LogLevel::Warning).size(), 1u);
        EXPECT_NE(log->Texts(LogLevel::Warning)[0].find("locked"), std::string::npos);
        // The run still works, in memory, and asks nothing of the file.
        store.SetInt("Money", 7);
        EXPECT_EQ(store.GetInt("Money"), 7);
        EXPECT_EQ(platform::persistRequests(), persists);
        EXPECT_EQ(FilesStartingWith(dir.path(), "prefs.db.corrupt-"), 0);
        other.Exec("COMMIT");
    }
    PreferenceStore later;
    ASSERT_TRUE(later.Open(path));
    EXPECT_EQ(later.GetInt("Money"), 500);
}

// A lock released within the timeout is waited for: the store opens normally
// and reads what the other program committed.
TEST_F(Preferences, ALockReleasedWithinTheTimeoutIsWaitedFor) {
    const std::string path = dir.File("prefs.db");
    StoreMoney(path, 500);
    OtherConnection other(path);
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(other.Exec("UPDATE prefs SET value = 600 WHERE key = 'Money'"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("COMMIT");
    });
    PreferenceStore store;
    const bool opened = store.Open(path);
    release.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(store.GetInt("Money"), 600);
    EXPECT_TRUE(log->Lines().empty());
}

// Another program writing all the time never makes a start lose the store.
TEST_F(Preferences, AConcurrentWriterNeverCostsTheStore) {
    const std::string path = dir.File("prefs.db");
    StoreMoney(path, 500);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        OtherConnection other(path);
        // A program saving all the time: each save holds the file exclusively
        // for a moment (the rollback journal as the store uses it).
        for (int i = 0;; ++i) {
            other.Exec("BEGIN EXCLUSIVE; INSERT OR REPLACE INTO prefs VALUES('Counter', 1, random())");
            usleep(10000);
            other.Exec("COMMIT");
            if (i == 2) (void)!write(ready[1], "w", 1);
            usleep(10000);
        }
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // Each start waits for the save in progress. On a machine busy enough to
    // starve it past the timeout it goes on read-only (one warning), never
    // taking the file for damage.
    constexpr int kStarts = 25;
    int opened = 0;
    for (int i = 0; i < kStarts; ++i) {
        PreferenceStore store;
        const bool ok = store.Open(path);
        opened += ok;
        if (ok) {
            EXPECT_EQ(store.GetInt("Money"), 500) << "start " << i;
        }
        store.SetInt("Level", i);
        // Starts fall anywhere in the writer's rhythm, not just after a save they waited for.
        usleep(1000 * ((i * 7) % 23));
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_GE(opened, kStarts / 2);
    EXPECT_TRUE(log->Texts(LogLevel::Error).empty()) << log->Texts(LogLevel::Error).front();
    EXPECT_EQ(log->Texts(LogLevel::Warning).size(), static_cast<size_t>(kStarts - opened));
    EXPECT_EQ(FilesStartingWith(dir.path(), "prefs.db.corrupt-"), 0);
    PreferenceStore after;
    ASSERT_TRUE(after.Open(path));
    EXPECT_EQ(after.GetInt("Money"), 500);
}

TEST_F(Preferences, UnwritableLocationFallsBackToMemory) {
    PreferenceStore store;
    // The parent directory does not exist, so no file can be made. Open reports that with false,
    // yet the store goes on working for this run.
    EXPECT_FALSE(store.Open(dir.File("missing-dir/p.db")));
    store.SetInt("Sound", 1);
    EXPECT_EQ(store.GetInt("Sound"), 1);
}

// Every change of a file store asks the platform to make it durable (the
// browser copies its data directory out then); reads and in-memory stores do not.
TEST_F(Preferences, EachChangeOfAFileStoreAsksForPersistence) {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(dir.File("p.db")));
    // The counter is not tied to one store and may already have moved, so only differences from
    // here are compared.
    const long long before = platform::persistRequests();
    store.SetInt("Money", 5);
    store.SetFloat("SoundVolume", 0.5f);
    store.SetString("Selected", "Ball");
    EXPECT_EQ(platform::persistRequests() - before, 3);
    store.GetInt("Money");
    store.GetString("Selected");
    store.HasKey("Money");
    EXPECT_EQ(platform::persistRequests() - before, 3);
    store.DeleteKey("Money");
    store.DeleteAll();
    // The two deletions bring 3 to 5: DeleteAll counts as one request although two keys are left
    // to remove.
    EXPECT_EQ(platform::persistRequests() - before, 5);
    // Never opened, so it has no file to make durable.
    PreferenceStore memory;
    memory.SetInt("Money", 1);
    EXPECT_EQ(platform::persistRequests() - before, 5);
}

}  // namespace
// Writes made together land together: a kill between them leaves neither, a
// kill once the call returned leaves both (a purchase: the balance and the unlock).
TEST_F(Preferences, WritesMadeTogetherSurviveAKillAllOrNothing) {
    struct Case {
        const char* name;
        bool killBetween;
        int money;
        int unlocked;
    };
    for (Case c : {Case{"kill between the writes", true, 700, 0}, Case{"kill after the call", false, 200, 1}}) {
        const std::string path = dir.File(std::string(c.name) + ".db");
        {
            PreferenceStore store;
            ASSERT_TRUE(store.Open(path));
            store.SetInt("Money", 700);
        }
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PreferenceStore store;
            store.Open(path);
            const bool done = store.WriteTogether([&] {
                store.SetInt("Money", 200);
                if (c.killBetween) raise(SIGKILL);
                store.SetInt("FootballIsUnlocked", 1);
            });
            if (done) raise(SIGKILL);  // no destructor, no close
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        PreferenceStore store;
        store.Open(path);
        EXPECT_EQ(store.GetInt("Money"), c.money) << c.name;
        EXPECT_EQ(store.GetInt("FootballIsUnlocked"), c.unlocked) << c.name;
    }
}

// Inside the transaction the store reads its own writes; a nested call joins
// it, and persistence is asked for once, after the commit.
TEST_F(Preferences, WritesMadeTogetherReadBackAndAskForPersistenceOnce) {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(dir.File("p.db")));
    const long long before = platform::persistRequests();
    EXPECT_TRUE(store.WriteTogether([&] {
        store.SetInt("Money", 3);
        EXPECT_EQ(store.GetInt("Money"), 3);
        EXPECT_TRUE(store.WriteTogether([&] { store.SetString("Selected", "Gold"); }));
        EXPECT_EQ(platform::persistRequests(), before);
    }));
    EXPECT_EQ(platform::persistRequests() - before, 1);
    EXPECT_EQ(store.GetString("Selected"), "Gold");
    PreferenceStore memory;
    EXPECT_TRUE(memory.WriteTogether([&] { memory.SetInt("Money", 9); }));
    EXPECT_EQ(memory.GetInt("Money"), 9);
    EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
}

}  // namespace sandsmash
