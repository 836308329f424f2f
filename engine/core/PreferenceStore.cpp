/*
 * Keeps typed key-value pairs in one SQLite table, through a single connection and three
 * statements that are prepared once and reused. Open tries the file for writing, moves a damaged
 * one aside and starts afresh, and otherwise falls back to a copy in memory or an empty memory
 * store, so the getters and setters work in each case. Getters go through Read and must reset its
 * statement afterwards; setters go through Write. Changes end in Changed, which asks for
 * persistence only when a writable file is open and no WriteTogether group is running.
 */
#include "engine/core/PreferenceStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Persist.h"

namespace sandsmash {

// Starts in memory, so the store can be used before Open. Values set until then are not carried
// over, because opening a file closes this database.
PreferenceStore::PreferenceStore() { OpenInMemory(); }
PreferenceStore::~PreferenceStore() { Close(); }

PreferenceStore& PreferenceStore::Instance() {
    static PreferenceStore store;
    return store;
}

// Statements go first, since sqlite3_close refuses to close a connection that still has some.
// Finalizing null does nothing, and the null pointers afterwards make a second Close harmless and
// are what Read, Write and the delete calls test.
void PreferenceStore::Close() {
    sqlite3_finalize(read_);
    sqlite3_finalize(write_);
    sqlite3_finalize(delete_);
    read_ = write_ = delete_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

namespace {

// Busy or locked: another connection holds the file, which says nothing about
// its contents. Only "not a database" and "corrupt" are damage.
int Classify(int code) {
    // Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 0xff gives 5, SQLITE_BUSY.
    code &= 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return 1;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return 2;
    return 3;
}

// A read-only copy is tried after the open already waited out the busy timeout.
constexpr int kCopyTimeoutMs = 250;

}  // namespace

// Expects db_ to be open. The table has to exist before the statements are compiled against it.
// After a failure some statements may already be prepared; OpenFile's Close frees them.
PreferenceStore::Opened PreferenceStore::Prepare() {
    auto failed = [](int code) {
        const int kind = Classify(code);
        return kind == 1 ? Opened::Busy : kind == 2 ? Opened::Damaged : Opened::Failed;
    };
    // The value column has no declared type, so integers, reals and text are stored just as they
    // are bound.
    const char* schema =
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);";
    if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return failed(sqlite3_extended_errcode(db_));
    // A damaged file often opens fine and fails only here.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
        return failed(sqlite3_extended_errcode(db_));
    const int rc = sqlite3_step(check);
    // The check yields the single row "ok", or rows describing problems, so the first row decides.
    // Its text belongs to the statement and must be compared before the finalize.
    const unsigned char* verdict = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
    const bool ok = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
    sqlite3_finalize(check);
    // No row at all is an error of the step, not a verdict: a lock comes out as Busy here, not as
    // damage.
    if (rc != SQLITE_ROW) return failed(rc);
    if (!ok) return Opened::Damaged;
    // The chain stops at the first statement that fails, so the error code read below belongs to
    // that one.
    const bool prepared =
        sqlite3_prepare_v2(db_, "SELECT kind, value FROM prefs WHERE key = ?1", -1, &read_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_,
                           "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, &write_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &delete_, nullptr) == SQLITE_OK;
    return prepared ? Opened::Ok : failed(sqlite3_extended_errcode(db_));
}

// On any result but Ok no connection is left open, and the caller must open something else before
// the store is used again.
PreferenceStore::Opened PreferenceStore::OpenFile(const std::string& path) {
    Close();
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Before anything touches the file: another program's lock means wait, not damage.
    if (db_) sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // SQLite reads the file only when first needed, so locks and damage usually show up in
    // Prepare. Prepare can also pass on a read-only file, since creating a table that already
    // exists writes nothing.
    Opened result = rc == SQLITE_OK ? Prepare() : Classify(rc) == 2 ? Opened::Damaged : Opened::Failed;
    // A file without write permission opens read-only without saying so.
    if (result == Opened::Ok && sqlite3_db_readonly(db_, "main") == 1) result = Opened::Failed;
    if (result != Opened::Ok) {
        Close();
        return result;
    }
    path_ = path;
    readOnly_ = false;
    return Opened::Ok;
}

// Fills a fresh memory store with the file's rows, using that store's own write_ statement.
// Returns false, with the store empty, when the rows could not all be read.
bool PreferenceStore::OpenReadOnlyCopy(const std::string& path) {
    OpenInMemory();
    bool copied = false;
    sqlite3* file = nullptr;
    if (sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(file, kCopyTimeoutMs);
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(file, "SELECT key, kind, value FROM prefs", -1, &rows, nullptr) == SQLITE_OK) {
            sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
            int rc;
            while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
                // A statement that has been stepped must be reset before it takes new bindings.
                sqlite3_reset(write_);
                sqlite3_bind_value(write_, 1, sqlite3_column_value(rows, 0));
                sqlite3_bind_value(write_, 2, sqlite3_column_value(rows, 1));
                sqlite3_bind_value(write_, 3, sqlite3_column_value(rows, 2));
                sqlite3_step(write_);
            }
            sqlite3_reset(write_);
            // SQLITE_DONE means the last row was read; any other code ended the loop early.
            copied = rc == SQLITE_DONE;
            // All or nothing: half a copy would mix stored values with defaults.
            sqlite3_exec(db_, copied ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(rows);
    }
    // Also needed after a failed open, which usually still hands back a connection; closing null
    // does nothing.
    sqlite3_close(file);
    // Set after OpenInMemory, which clears both. With readOnly_ true, later writes change only the
    // memory copy and Changed requests nothing.
    path_ = path;
    readOnly_ = true;
    return copied;
}

// True only when changes go to the file itself. After false the store still answers and accepts
// writes, but only in memory.
bool PreferenceStore::Open(const std::string& path) {
    Opened result = OpenFile(path);
    if (result == Opened::Ok) return true;
    if (result == Opened::Damaged) {
        // Keep the damaged file for inspection rather than deleting what a player had;
        // its journal goes with it, so the fresh store does not replay it.
        std::string aside = path + ".corrupt-" + std::to_string(std::time(nullptr));
        std::rename(path.c_str(), aside.c_str());
        std::rename((path + "-journal").c_str(), (aside + "-journal").c_str());
        Log::Error("Preference store %s could not be read; moved it to %s and started a fresh store",
                   path.c_str(), aside.c_str());
        // The second try decides: if it finds damage again, the code below skips the copy and goes
        // on to the empty memory store.
        result = OpenFile(path);
        if (result == Opened::Ok) {
            Changed();  // the damaged file moved and a fresh one took its place
            return true;
        }
    }
    // With ec, exists reports an error as false instead of throwing, and the file is then treated
    // as absent.
    std::error_code ec;
    if (result != Opened::Damaged && std::filesystem::exists(path, ec)) {
        // Held by another program (or not writable): the file stays as it is.
        const bool copied = OpenReadOnlyCopy(path);
        Log::Warning("Preference store %s %s; this run %s and keeps no changes", path.c_str(),
                     result == Opened::Busy ? "stayed locked by another program" : "cannot be opened for writing",
                     copied ? "reads the stored values" : "starts from defaults");
        return false;
    }
    Log::Error("Preference store %s could not be created; preferences will not be kept", path.c_str());
    OpenInMemory();
    return false;
}

// The empty path_ keeps Changed quiet for a store that has no file behind it.
void PreferenceStore::OpenInMemory() {
    Close();
    sqlite3_open(":memory:", &db_);
    Prepare();
    path_.clear();
    readOnly_ = false;
}

// On true the statement stays on the found row, so the caller can take the value from column 1 and
// must then reset it. A key stored under another kind counts as missing: after SetInt, GetFloat on
// the same key returns its default.
bool PreferenceStore::Read(const std::string& key, Kind kind) {
    if (!read_) return false;
    sqlite3_reset(read_);
    sqlite3_bind_text(read_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return sqlite3_step(read_) == SQLITE_ROW && sqlite3_column_int(read_, 0) == kind;
}

// kind picks which of i, f and s is stored; s must not be null for kString, and the other two
// kinds ignore it.
void PreferenceStore::Write(const std::string& key, Kind kind, int64_t i, double f,
                            const std::string* s) {
    if (!write_) return;
    sqlite3_reset(write_);
    sqlite3_bind_text(write_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(write_, 2, kind);
    if (kind == kInt)
        sqlite3_bind_int64(write_, 3, i);
    else if (kind == kFloat)
        sqlite3_bind_double(write_, 3, f);
    else
        sqlite3_bind_text(write_, 3, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(write_) != SQLITE_DONE) {
        Log::Error("Preference \"%s\" could not be saved: %s", key.c_str(), sqlite3_errmsg(db_));
        // Makes WriteTogether roll back the whole group, even if the writes after this one
        // succeed.
        if (together_ > 0) togetherFailed_ = true;
    }
    sqlite3_reset(write_);
    Changed();
}

// Inside a group nothing is requested, as its changes are not committed yet; WriteTogether calls
// this once after its COMMIT.
void PreferenceStore::Changed() {
    if (!path_.empty() && !readOnly_ && together_ == 0) platform::RequestPersist();
}

int32_t PreferenceStore::GetInt(const std::string& key, int32_t defaultValue) {
    int32_t v = Read(key, kInt) ? sqlite3_column_int(read_, 1) : defaultValue;
    // Ends the read, so no lock on the file is held between calls.
    if (read_) sqlite3_reset(read_);
    return v;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) {
    float v = Read(key, kFloat) ? static_cast<float>(sqlite3_column_double(read_, 1)) : defaultValue;
    if (read_) sqlite3_reset(read_);
    return v;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) {
    std::string v = defaultValue;
    if (Read(key, kString)) {
        // Text is fetched before its length, so the byte count fits the UTF-8 form, and both are
        // copied before the reset makes the pointer invalid. A stored NULL gives an empty string.
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read_, 1));
        v.assign(text ? text : "", sqlite3_column_bytes(read_, 1));
    }
    if (read_) sqlite3_reset(read_);
    return v;
}

void PreferenceStore::SetInt(const std::string& key, int32_t value) { Write(key, kInt, value, 0, nullptr); }
// Widening to double is exact, so GetFloat returns the same value: 0.1f is kept as about
// 0.10000000149 and narrows back to 0.1f.
void PreferenceStore::SetFloat(const std::string& key, float value) { Write(key, kFloat, 0, value, nullptr); }
void PreferenceStore::SetString(const std::string& key, const std::string& value) {
    Write(key, kString, 0, 0, &value);
}

// Looks at the key alone, so it can be true while a getter of another kind returns its default.
bool PreferenceStore::HasKey(const std::string& key) {
    if (!read_) return false;
    sqlite3_reset(read_);
    sqlite3_bind_text(read_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bool found = sqlite3_step(read_) == SQLITE_ROW;
    sqlite3_reset(read_);
    return found;
}

void PreferenceStore::DeleteKey(const std::string& key) {
    if (!delete_) return;
    sqlite3_reset(delete_);
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // A key that is not there deletes no rows and is no error.
    sqlite3_step(delete_);
    sqlite3_reset(delete_);
    Changed();
}

// One statement, so outside a group it is a transaction of its own; inside one it is undone with
// the rest on a rollback.
void PreferenceStore::DeleteAll() {
    if (db_) sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr);
    Changed();
}

// Runs the writes as one transaction. If the second of three sets fails, the third still runs, but
// then all three are rolled back and the result is false.
bool PreferenceStore::WriteTogether(const std::function<void()>& writes) {
    if (together_ > 0) {  // part of the transaction already open
        writes();
        // A nested call reports only whether a write of the group has failed so far; the outermost
        // call commits or rolls back.
        return !togetherFailed_;
    }
    // IMMEDIATE takes the write lock now, so a file locked elsewhere fails here, before writes has
    // been called.
    if (!db_ || sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Log::Error("Preferences could not be saved together: %s", db_ ? sqlite3_errmsg(db_) : "no store");
        return false;
    }
    together_ = 1;
    togetherFailed_ = false;
    writes();
    // Must be back at 0 before Changed runs, or the request for the whole group would be held
    // back.
    together_ = 0;
    if (!togetherFailed_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        Changed();
        return true;
    }
    // Only a failed COMMIT is reported here; Write has already logged its own errors.
    if (!togetherFailed_) Log::Error("Preferences could not be saved together: %s", sqlite3_errmsg(db_));
    // A COMMIT that fails can leave the transaction open, and the next BEGIN would then be
    // refused.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    togetherFailed_ = false;
    return false;
}

}  // namespace sandsmash
