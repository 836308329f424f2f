// The persistent key-value preference store on SQLite: 32-bit ints, floats and
// strings by text key. Every write is committed (and synced) before the call
// returns. Only a file that is no database or fails its integrity check is
// moved aside (one error line) for a fresh store; a file another program holds
// locked past the busy timeout, or one that cannot be written, is read as far
// as it can be and the run goes on read-only: changes live in memory until the
// program ends and the file is left as it was (one warning). Keys are always
// bound as SQL parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sandsmash {

class PreferenceStore {
public:
    PreferenceStore();  // in memory until Open
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // The store every component uses.
    static PreferenceStore& Instance();

    // How long opening and every statement wait for another program's lock.
    static constexpr int kBusyTimeoutMs = 2000;

    // Opens (creating) the store file; true when changes are kept in it. False
    // when the run goes on read-only or, when not even a fresh file works, in memory.
    bool Open(const std::string& path);
    void OpenInMemory();
    const std::string& path() const { return path_; }
    // The file could be read but not written: changes of this run are not kept.
    bool readOnly() const { return readOnly_; }

    int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
    float GetFloat(const std::string& key, float defaultValue = 0.0f);
    std::string GetString(const std::string& key, const std::string& defaultValue = "");
    void SetInt(const std::string& key, int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Runs `writes` (calls of the setters above) as one transaction: after a
    // crash or kill at any point either all of them are in the file or none
    // is. True once committed and synced; false, with one error line, when
    // any write failed and none was kept. Calls made inside it join it.
    bool WriteTogether(const std::function<void()>& writes);

private:
    enum Kind { kInt = 1, kFloat = 2, kString = 3 };
    enum class Opened { Ok, Busy, Damaged, Failed };
    Opened OpenFile(const std::string& path);
    Opened Prepare();
    // Copies what can be read of the file at `path` into a fresh in-memory store.
    bool OpenReadOnlyCopy(const std::string& path);
    void Close();
    // Binds key and runs the read statement; true with a row whose kind matches.
    bool Read(const std::string& key, Kind kind);
    void Write(const std::string& key, Kind kind, int64_t i, double f, const std::string* s);
    // After every change of a file store: asks the platform to make it durable.
    void Changed();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    std::string path_;
    // Inside WriteTogether: writes join its transaction, and persistence is
    // asked for once, after the commit.
    int together_ = 0;
    bool togetherFailed_ = false;
    bool readOnly_ = false;
};

// Shorthand for component code.
inline PreferenceStore& Prefs() { return PreferenceStore::Instance(); }

}  // namespace sandsmash
