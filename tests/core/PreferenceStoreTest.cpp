#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
    const std::string nasty = "x'); DROP TABLE prefs; --";
    store.SetInt(nasty, 3);
    store.SetInt("other", 4);
    EXPECT_EQ(store.GetInt(nasty), 3);
    EXPECT_EQ(store.GetInt("other"), 4);
}

TEST_F(Preferences, AWriteIsDurableWhenTheCallReturns) {
    std::string path = dir.File("p.db");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceStore store;
        store.Open(path);
        store.SetInt("UnlockedPlayer3", 1);
        store.SetString("Selected", "Gold");
        raise(SIGKILL);  // no destructor, no close
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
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

TEST_F(Preferences, UnwritableLocationFallsBackToMemory) {
    PreferenceStore store;
    EXPECT_FALSE(store.Open(dir.File("missing-dir/p.db")));
    store.SetInt("Sound", 1);
    EXPECT_EQ(store.GetInt("Sound"), 1);
}

// Every change of a file store asks the platform to make it durable (the
// browser copies its data directory out then); reads and in-memory stores do not.
TEST_F(Preferences, EachChangeOfAFileStoreAsksForPersistence) {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(dir.File("p.db")));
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
    EXPECT_EQ(platform::persistRequests() - before, 5);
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
