// The durable analytics queue: one SQLite file in the data directory holding
// the events not yet accepted by the server, oldest first. Bounded: appending
// past the limit drops the oldest events (the caller logs it). Not thread-safe;
// the analytics client's worker owns its queue, the dump tool opens its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace sandsmash {

struct AnalyticsEvent {
    int64_t seq = 0;          // queue order (assigned by the queue)
    std::string id;           // unique per event, sent so a server can drop repeats
    int64_t timeMs = 0;       // wall clock, milliseconds since 1970 (UTC)
    std::string name;         // the event name (the screen)
    std::string param;        // the one parameter's name
    bool numeric = false;
    std::string text;         // the value when text
    double number = 0;        // the value when numeric
};

class AnalyticsQueue {
public:
    AnalyticsQueue() = default;
    ~AnalyticsQueue();
    AnalyticsQueue(const AnalyticsQueue&) = delete;
    AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

    // Opens the queue file (creating it unless `mustExist`); false with `error`
    // set when it cannot. Readers open it the same way: the queue works in WAL
    // mode, so a reader and the running program do not block each other.
    // A file that is no SQLite database, fails its integrity check or holds an
    // events table of another shape sets `damaged` (it cannot be used as it is).
    bool Open(const std::string& path, bool mustExist, std::string* error, bool* damaged = nullptr);
    // Renames a damaged queue file (and its WAL files) to PATH.corrupt-TIME so a
    // fresh queue can start; returns the new name, empty when it could not.
    static std::string MoveAside(const std::string& path);
    void Close();
    bool isOpen() const { return db_ != nullptr; }

    // Appends in one transaction, then trims to `maxEvents`; returns how many
    // of the oldest events were dropped (-1 when the write failed).
    int Append(const std::vector<AnalyticsEvent>& events, int maxEvents);
    std::vector<AnalyticsEvent> Oldest(int limit) const { return After(0, limit); }
    // Up to `limit` events queued after the one numbered `seq`, oldest first.
    std::vector<AnalyticsEvent> After(int64_t seq, int limit) const;
    bool Remove(const std::vector<int64_t>& seqs);
    int64_t Count() const;

    // The queue file inside a data directory.
    static std::string PathIn(const std::string& dataDir);

private:
    sqlite3* db_ = nullptr;
};

// "2024-05-01T10:00:00.000Z".
std::string FormatUtcMillis(int64_t timeMs);
// One line of the dump: time, name, parameter=value.
std::string DescribeEvent(const AnalyticsEvent& e);

}  // namespace sandsmash
