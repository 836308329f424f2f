/*
 * Keeps analytics events in one SQLite table, ordered by a growing sequence number that serves
 * both as age and as reading cursor. Open must succeed before anything else has an effect: it
 * creates or checks the table and, on failure, leaves the queue closed with the reason. Append and
 * Remove each run in one transaction, so a batch is stored or deleted as a whole. After reads
 * without deleting, so an event stays until Remove is called with its number or a later Append
 * trims it away. The two functions at the end turn times and events into text.
 */
#include "engine/services/AnalyticsQueue.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <sqlite3.h>

#include "engine/core/Persist.h"

namespace sandsmash {

namespace {

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// A prepared statement that finalises itself.
class Statement {
public:
    // A failed prepare leaves stmt_ null, which the bool test reports and sqlite3_finalize accepts
    // as a no-op.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string Column(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    // SQLite gives a null pointer for an SQL NULL, as in text_value of a numeric event, and a
    // std::string must not be built from null.
    return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

AnalyticsQueue::~AnalyticsQueue() { Close(); }

std::string AnalyticsQueue::PathIn(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / "analytics.db").string();
}

bool AnalyticsQueue::Open(const std::string& path, bool mustExist, std::string* error, bool* damaged) {
    Close();
    if (damaged) *damaged = false;
    // The message arrives as a std::string, already copied out of SQLite's own buffer, so it
    // outlives the Close in here.
    auto fail = [&](bool isDamaged, const std::string& why) {
        if (error) *error = why;
        if (damaged) *damaged = isDamaged;
        Close();
        return false;
    };
    auto isDamage = [](int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; };
    int flags = mustExist ? SQLITE_OPEN_READWRITE : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // SQLite can hand back a connection even when opening fails; it carries the message and still
    // has to be closed, which fail does. NOMUTEX leaves out SQLite's locking, so one thread at a
    // time may use the connection.
    if (int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr); rc != SQLITE_OK)
        return fail(isDamage(rc), db_ ? sqlite3_errmsg(db_) : "cannot open");
    // While another connection holds the lock, a statement retries for up to two seconds before it
    // reports busy.
    sqlite3_busy_timeout(db_, 2000);
    if (!mustExist) {
        // WAL with normal sync: an event survives a crash of the program once appended.
        Exec(db_, "PRAGMA journal_mode=WAL");
        Exec(db_, "PRAGMA synchronous=NORMAL");
        // AUTOINCREMENT never gives a number out twice, even after the newest rows are deleted, so
        // seq order stays the order of appending. IF NOT EXISTS accepts an existing table whatever
        // its columns, hence the probe further down.
        if (sqlite3_exec(db_,
                         "CREATE TABLE IF NOT EXISTS events("
                         " seq INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, time_ms INTEGER NOT NULL,"
                         " name TEXT NOT NULL, param TEXT NOT NULL, numeric INTEGER NOT NULL,"
                         " text_value TEXT, number_value REAL)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(isDamage(sqlite3_extended_errcode(db_) & 0xff), sqlite3_errmsg(db_));
        // A damaged file often opens fine and fails only here. The check is
        // finalised before anything closes the connection.
        bool intact = false;
        {
            Statement check(db_, "PRAGMA quick_check");
            intact = check && sqlite3_step(check.get()) == SQLITE_ROW && Column(check.get(), 0) == "ok";
        }
        if (!intact) return fail(true, "the file fails its integrity check");
    }
    // Every column the queue reads and writes, so a table of another program
    // (or an older layout) is found now rather than losing each event later.
    Statement probe(db_, "SELECT seq, uid, time_ms, name, param, numeric, text_value, number_value FROM events LIMIT 0");
    if (!probe) {
        // The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff
        // gives 11, SQLITE_CORRUPT.
        const int code = sqlite3_extended_errcode(db_) & 0xff;
        // A writer has just made sure that an events table exists, so a failing probe means the
        // wrong shape. A reader may have been given some other database, and that alone is not
        // damage.
        return fail(!mustExist || isDamage(code), std::string("not an analytics queue: ") + sqlite3_errmsg(db_));
    }
    return true;
}

std::string AnalyticsQueue::MoveAside(const std::string& path) {
    std::string aside = path + ".corrupt-" + std::to_string(std::time(nullptr));
    // The connection must be closed by now; a failed Open has seen to that. If this rename fails,
    // the companion files are left alone too, so the set stays together.
    if (std::rename(path.c_str(), aside.c_str()) != 0) return "";
    // The WAL files belong to the damaged file; a fresh queue must not replay them.
    for (const char* suffix : {"-wal", "-shm"}) std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    return aside;
}

void AnalyticsQueue::Close() {
    if (!db_) return;
    // A statement left open would make the close fail and keep the connection
    // (its memory and file descriptors) for the rest of the run.
    while (sqlite3_stmt* open = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(open);
    sqlite3_close(db_);
    db_ = nullptr;
}

// An empty batch still trims. A batch larger than the limit loses its own oldest events as well as
// everything stored before it.
int AnalyticsQueue::Append(const std::vector<AnalyticsEvent>& events, int maxEvents) {
    if (!db_) return -1;
    // IMMEDIATE takes the write lock at the start, so a busy database shows here and not halfway
    // through the inserts.
    if (!Exec(db_, "BEGIN IMMEDIATE")) return -1;
    bool ok = true;
    {
        Statement insert(db_,
                         "INSERT INTO events(uid, time_ms, name, param, numeric, text_value, number_value)"
                         " VALUES(?, ?, ?, ?, ?, ?, ?)");
        ok = static_cast<bool>(insert);
        for (size_t i = 0; ok && i < events.size(); ++i) {
            const auto& e = events[i];
            sqlite3_stmt* s = insert.get();
            // A statement that has been stepped must be reset before its parameters can be bound
            // again.
            sqlite3_reset(s);
            sqlite3_bind_text(s, 1, e.id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, e.timeMs);
            sqlite3_bind_text(s, 3, e.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, e.param.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 5, e.numeric ? 1 : 0);
            if (e.numeric) {
                // Bindings survive a reset, so the unused value column is set to NULL each time;
                // otherwise it would store the value of the event before.
                sqlite3_bind_null(s, 6);
                sqlite3_bind_double(s, 7, e.number);
            } else {
                sqlite3_bind_text(s, 6, e.text.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_null(s, 7);
            }
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
    }
    int dropped = 0;
    if (ok) {
        // Counted inside the transaction, so the new rows are included: with 998 stored, 5
        // appended and a limit of 1000, over is 3 and the three lowest seq go.
        int64_t over = Count() - maxEvents;
        if (over > 0) {
            Statement trim(db_, "DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?)");
            sqlite3_bind_int64(trim.get(), 1, over);
            ok = trim && sqlite3_step(trim.get()) == SQLITE_DONE;
            dropped = static_cast<int>(over);
        }
    }
    if (!ok) {
        Exec(db_, "ROLLBACK");
        return -1;
    }
    if (!Exec(db_, "COMMIT")) return -1;
    platform::RequestPersist();
    return dropped;
}

// The bound is exclusive and SQLite numbers these rows from 1, so a seq of 0 starts at the oldest
// event. To page through the queue, pass the seq of the last event received.
std::vector<AnalyticsEvent> AnalyticsQueue::After(int64_t seq, int limit) const {
    std::vector<AnalyticsEvent> out;
    if (!db_) return out;
    Statement q(db_,
                "SELECT seq, uid, time_ms, name, param, numeric, text_value, number_value"
                " FROM events WHERE seq > ? ORDER BY seq LIMIT ?");
    if (!q) return out;
    sqlite3_bind_int64(q.get(), 1, seq);
    sqlite3_bind_int(q.get(), 2, limit);
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
        AnalyticsEvent e;
        e.seq = sqlite3_column_int64(q.get(), 0);
        e.id = Column(q.get(), 1);
        e.timeMs = sqlite3_column_int64(q.get(), 2);
        e.name = Column(q.get(), 3);
        e.param = Column(q.get(), 4);
        e.numeric = sqlite3_column_int(q.get(), 5) != 0;
        // The value column that does not apply is NULL and reads back as empty text or as 0, so
        // numeric decides which of the two counts.
        e.text = Column(q.get(), 6);
        e.number = sqlite3_column_double(q.get(), 7);
        out.push_back(std::move(e));
    }
    return out;
}

// A number that is no longer in the table deletes nothing and is no error, so asking twice does no
// harm. If one delete fails, the rollback keeps all the events.
bool AnalyticsQueue::Remove(const std::vector<int64_t>& seqs) {
    if (!db_) return false;
    if (!Exec(db_, "BEGIN IMMEDIATE")) return false;
    Statement del(db_, "DELETE FROM events WHERE seq = ?");
    bool ok = static_cast<bool>(del);
    for (size_t i = 0; ok && i < seqs.size(); ++i) {
        sqlite3_reset(del.get());
        sqlite3_bind_int64(del.get(), 1, seqs[i]);
        ok = sqlite3_step(del.get()) == SQLITE_DONE;
    }
    if (!ok) {
        Exec(db_, "ROLLBACK");
        return false;
    }
    if (!Exec(db_, "COMMIT")) return false;
    platform::RequestPersist();
    return true;
}

// A closed queue and a failed query give 0 as well.
int64_t AnalyticsQueue::Count() const {
    if (!db_) return 0;
    Statement q(db_, "SELECT count(*) FROM events");
    if (!q || sqlite3_step(q.get()) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(q.get(), 0);
}

std::string FormatUtcMillis(int64_t timeMs) {
    time_t secs = static_cast<time_t>(timeMs / 1000);
    std::tm tm{};
    // gmtime_r fills the caller's struct, where gmtime would share one static buffer between
    // threads. For a timeMs of 1500, secs is 1 and the remainder 500, which gives
    // 1970-01-01T00:00:01.500Z.
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(timeMs % 1000));
    return buf;
}

std::string DescribeEvent(const AnalyticsEvent& e) {
    std::string value;
    if (e.numeric) {
        char buf[32];
        // to_chars writes the shortest digits that read back as the same double, so 0.1 stays 0.1,
        // whatever the locale. It adds no terminator, hence the assignment up to r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, e.number);
        value.assign(buf, r.ptr);
    } else {
        value = e.text;
    }
    // One event a line, whatever the texts hold.
    auto clean = [](const std::string& s) {
        std::string out;
        // Read as unsigned, since bytes of 0x80 and above would be negative in a signed char, fall
        // below 0x20 and turn UTF-8 text into question marks.
        for (unsigned char c : s) {
            if (c == '\n') out += "\\n";
            else if (c < 0x20 || c == 0x7f) out += '?';
            else out += static_cast<char>(c);
        }
        return out;
    };
    return FormatUtcMillis(e.timeMs) + " " + clean(e.name) + " " + clean(e.param) + "=" + clean(value);
}

}  // namespace sandsmash
