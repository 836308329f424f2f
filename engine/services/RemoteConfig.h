// Our remote-configuration client: a dependency check, local defaults, a fetch
// over libcurl (http, https or file addresses; bounded in time and size; a 429
// answer throttles further fetches until its retry time, across runs), the
// last fetch's status, failure reason, fetch time and throttling end time,
// activation of the fetched values, and values read as text or booleans.
//
// Asynchronous calls return a Task whose continuations run on the client's
// own worker thread, one after another. Fetched and active values persist in
// the data directory, so values activated in one run are active from the start
// of the next. Destroying the client cancels a running fetch and runs the
// continuations still queued before it returns (a tenth of a second at most
// for the cancel). The RemoteConfigManager component is its game-side user.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/services/Settings.h"

namespace sandsmash {

enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};
const char* DependencyStatusName(DependencyStatus status);

enum class LastFetchStatus { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason { Invalid = 0, Throttled = 1, Error = 2 };

using WallClock = std::chrono::system_clock;

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    WallClock::time_point fetchTime{};        // last successful fetch
    WallClock::time_point throttledEndTime{};  // no fetch is sent before this
};

// "2024-05-01 10:00:00 UTC": how the client's times read in log lines.
std::string FormatDateTime(WallClock::time_point t);

enum class ValueSource { StaticValue, DefaultValue, RemoteValue };

struct ConfigValue {
    std::string text;
    ValueSource source = ValueSource::StaticValue;

    const std::string& StringValue() const { return text; }
    // "true"/"1"/"yes"/"on"... or "false"/"0"/"no"/"off"/""; false when the text is neither.
    bool TryBoolean(bool& out) const;
    bool BooleanValue() const;
};

// Worker thread running posted jobs in order; shared so tasks outlive the client
// safely. Its owner shuts it down from another thread (never from a job).
class TaskExecutor {
public:
    TaskExecutor();
    ~TaskExecutor();
    void Post(std::function<void()> job);
    // Runs what is queued (and what those jobs queue), then stops; later posts are dropped.
    void Shutdown();
    bool OnWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    bool exited_ = false;
    std::thread thread_;
};

enum class TaskStatus { Running, Canceled, Faulted, RanToCompletion };

class Task {
public:
    Task() = default;
    // Any terminal state counts as completed; check canceled and faulted first.
    bool IsCompleted() const { return Status() != TaskStatus::Running; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    TaskStatus Status() const;
    int Result() const;  // the dependency check's DependencyStatus as an int
    bool valid() const { return state_ != nullptr; }

    // Runs `next` on the worker once this task has finished; the returned task
    // finishes after `next` has run.
    Task ContinueWith(std::function<void(const Task&)> next) const;
    // Blocks until finished (tests, shutdown); false on timeout.
    bool Wait(double seconds) const;

    // For the client: a new running task, and finishing it.
    static Task Make(std::shared_ptr<TaskExecutor> executor);
    void Finish(TaskStatus status, int result = 0) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using DefaultValueVariant = std::variant<std::string, int32_t, double, bool>;

class RemoteConfigClient {
public:
    RemoteConfigClient(const std::string& dataDir, const RemoteConfigSettings& settings);
    ~RemoteConfigClient();
    RemoteConfigClient(const RemoteConfigClient&) = delete;
    RemoteConfigClient& operator=(const RemoteConfigClient&) = delete;

    // Cancels a running fetch and runs the queued continuations, then stops the
    // worker; the client stays readable. The destructor does this too.
    void Shutdown();

    // Checks that the data directory can hold the client's files.
    Task CheckAndFixDependenciesAsync();
    Task SetDefaultsAsync(std::vector<std::pair<std::string, DefaultValueVariant>> defaults);
    // Fetches unless the last successful fetch is younger than the expiration,
    // or the server asked us to wait. Faulted on any failure.
    Task FetchAsync(std::chrono::seconds cacheExpiration);
    // Makes the last fetched values the active ones (if newer).
    Task ActivateAsync();

    ConfigInfo Info() const;
    ConfigValue GetValue(const std::string& key) const;

    // Reads a server answer ({"entries": {...}} or a flat object) into key and
    // value texts; false with a reason when it is not one. Values of other
    // kinds are skipped with one warning each.
    static bool ParseEntries(const std::string& body, std::map<std::string, std::string>& out, std::string& why);

    // Used when the server's 429 answer carries no usable retry time.
    static constexpr double kDefaultThrottleSeconds = 60;
    static constexpr double kMaxThrottleSeconds = 24 * 3600;

private:
    void LoadState();
    void SaveState();  // under stateMutex_
    void DoFetch(const Task& task, std::chrono::seconds cacheExpiration);

    std::string dataDir_;
    RemoteConfigSettings settings_;
    std::shared_ptr<TaskExecutor> executor_;
    std::atomic<bool> cancel_{false};

    mutable std::mutex stateMutex_;
    ConfigInfo info_;
    std::map<std::string, std::string> defaults_, fetched_, active_;
    WallClock::time_point fetchedTime_{}, activeTime_{};
};

}  // namespace sandsmash
