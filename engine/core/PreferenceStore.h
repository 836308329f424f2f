// The persistent key-value preference store on SQLite: 32-bit ints, floats and
// strings by text key. Every write is committed (and synced) before the call
// returns. A store file that cannot be read is moved aside with one error line
// and a fresh store is used. Keys are always bound as SQL parameters.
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

    // Opens (creating) the store file; false only when not even a fresh file works,
    // in which case the store keeps working in memory.
    bool Open(const std::string& path);
    void OpenInMemory();
    const std::string& path() const { return path_; }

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
    bool OpenFile(const std::string& path);
    bool Prepare();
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
};

// Shorthand for component code.
inline PreferenceStore& Prefs() { return PreferenceStore::Instance(); }

}  // namespace sandsmash
