/*
 * Moves configuration values from a server into a fetched map and, on request, from there into an
 * active map that reads consult before the local defaults. Calls that change state post a job to
 * one worker thread and return a Task; the job finishes the Task, which posts its continuations to
 * the same worker. Jobs and reads share the maps, times and status under one state mutex, which is
 * released during the network transfer. The first job queued reads the stored state from disk, and
 * later fetches and activations write it back.
 */
#include "engine/services/RemoteConfig.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/FileWrite.h"
#include "engine/core/Log.h"
#include "engine/services/Http.h"

namespace sandsmash {

namespace fs = std::filesystem;
using nlohmann::json;

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as one cast from a Task's int result.
    return "UnavailableOther";
}

std::string FormatDateTime(WallClock::time_point t) {
    time_t secs = WallClock::to_time_t(t);
    std::tm tm{};
    // The reentrant form fills the caller's struct, so threads formatting at once share no buffer.
    // A default time point reads "1970-01-01 00:00:00 UTC".
    gmtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

bool ConfigValue::TryBoolean(bool& out) const {
    std::string t;
    // Whitespace goes everywhere, not just at the ends: " Y es" becomes "yes". The unsigned char
    // matters because the ctype functions are undefined for negative values.
    for (unsigned char c : text)
        if (!std::isspace(c)) t += static_cast<char>(std::tolower(c));
    static const char* yes[] = {"1", "true", "t", "yes", "y", "on"};
    // The empty entry makes empty or blank text a successful false. For unknown text such as
    // "maybe" the function returns false and leaves out as it was.
    static const char* no[] = {"0", "false", "f", "no", "n", "off", ""};
    for (const char* y : yes)
        if (t == y) return out = true, true;
    for (const char* n : no)
        if (t == n) return out = false, true;
    return false;
}

bool ConfigValue::BooleanValue() const {
    bool b = false;
    return TryBoolean(b) && b;
}

// ---------------------------------------------------------------- executor

TaskExecutor::TaskExecutor() : thread_([this] { Run(); }) {}

TaskExecutor::~TaskExecutor() {
    Shutdown();
    // Only reached with a live thread when the last owner went away on the worker itself.
    if (thread_.joinable()) thread_.detach();
}

void TaskExecutor::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tests exited_ and not stop_, so jobs queued by other jobs during shutdown still run. A
        // Task whose job is dropped here stays Running, and waiting for it ends by timeout.
        if (exited_) return;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void TaskExecutor::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex: otherwise the worker could test its condition, miss the change and
        // go to sleep after the notification.
        stop_ = true;
    }
    cv_.notify_one();
    // A thread cannot join itself, hence the worker check. After a join the thread is no longer
    // joinable, so a repeated call does nothing more.
    if (thread_.joinable() && !OnWorker()) thread_.join();
}

// Uses the mutex, queue and flags from its first line; thread_ is declared last in the class so
// that they exist before the thread starts.
void TaskExecutor::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) break;  // stopping, and nothing left to run
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Jobs run unlocked because they may call Post, which takes this same non-recursive mutex.
        lock.unlock();
        job();
        lock.lock();
    }
    // Still under the lock held since the empty check, so a concurrent Post either gets its job in
    // before that check or sees exited_ and drops it.
    exited_ = true;
}

// ---------------------------------------------------------------- tasks

struct Task::State {
    std::shared_ptr<TaskExecutor> executor;
    mutable std::mutex mutex;
    std::condition_variable cv;
    TaskStatus status = TaskStatus::Running;
    int result = 0;
    // Filled only while the status is Running; Finish empties it in the same locked step that sets
    // the final status.
    std::vector<std::function<void()>> continuations;
};

Task Task::Make(std::shared_ptr<TaskExecutor> executor) {
    Task t;
    t.state_ = std::make_shared<State>();
    t.state_->executor = std::move(executor);
    return t;
}

TaskStatus Task::Status() const {
    // A default-made Task has no state: it reads as canceled with result 0, Wait returns true at
    // once, and ContinueWith returns another empty Task without running its function.
    if (!state_) return TaskStatus::Canceled;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->status;
}

int Task::Result() const {
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->result;
}

void Task::Finish(TaskStatus status, int result) const {
    if (!state_) return;
    std::vector<std::function<void()>> run;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // The first Finish wins; later calls change neither status nor result and post nothing.
        if (state_->status != TaskStatus::Running) return;
        state_->status = status;
        state_->result = result;
        run.swap(state_->continuations);
    }
    state_->cv.notify_all();
    // Posted, not called: some jobs finish their task while holding stateMutex_, and a
    // continuation calling GetValue there would lock it a second time. Posting follows the order
    // of registration.
    for (auto& c : run) state_->executor->Post(std::move(c));
}

Task Task::ContinueWith(std::function<void(const Task&)> next) const {
    if (!state_) return Task();
    Task after = Make(state_->executor);
    Task self = *this;
    // The job holds copies of both tasks, so their shared states live until it has run, even if
    // the caller drops every handle.
    auto job = [self, after, next = std::move(next)] {
        next(self);
        // The returned task completes normally even when this one faulted or was canceled; only
        // next, which receives this task, gets to see that outcome.
        after.Finish(TaskStatus::RanToCompletion);
    };
    bool finished;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Status test and registration share one lock with Finish, so the job is either in the
        // list Finish takes or posted below, never both and never lost.
        finished = state_->status != TaskStatus::Running;
        if (!finished) state_->continuations.push_back(job);
    }
    if (finished) state_->executor->Post(job);
    return after;
}

bool Task::Wait(double seconds) const {
    if (!state_) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate covers spurious wakeups and tasks already finished. Called on the worker for a
    // task whose job is still queued, this blocks that very job until the timeout.
    return state_->cv.wait_for(lock, std::chrono::duration<double>(seconds),
                               [&] { return state_->status != TaskStatus::Running; });
}

// ---------------------------------------------------------------- client

namespace {

int64_t ToMs(WallClock::time_point t) {
    // Anything below a millisecond is cut off, so a time read back from disk can be slightly
    // earlier than the one saved.
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
WallClock::time_point FromMs(int64_t ms) {
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::milliseconds(ms)));
}

json MapToJson(const std::map<std::string, std::string>& m) {
    json j = json::object();
    for (const auto& [k, v] : m) j[k] = v;
    return j;
}

void JsonToMap(const json& j, std::map<std::string, std::string>& out) {
    // Cleared before the type check, so a stored value that is not an object leaves an empty map.
    // Members that are not strings are skipped.
    out.clear();
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it->is_string()) out[it.key()] = it->get<std::string>();
}

std::string StatePath(const std::string& dataDir) { return (fs::path(dataDir) / "remote_config.json").string(); }

// A stored time in milliseconds; numbers of any size read, saturated to int64.
int64_t StoredMs(const json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end()) return 0;
    // The unsigned test comes first because is_number_integer is true for unsigned numbers too.
    // 9223372036854775808, one above the int64 maximum, thus becomes that maximum instead of
    // turning negative.
    if (it->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
    if (it->is_number_integer()) return it->get<int64_t>();
    return 0;
}


}  // namespace

RemoteConfigClient::RemoteConfigClient(const std::string& dataDir, const RemoteConfigSettings& settings)
    : dataDir_(dataDir), settings_(settings), executor_(std::make_shared<TaskExecutor>()) {
    // The stored state is read on the worker, before anything else runs there.
    executor_->Post([this] { LoadState(); });
}

RemoteConfigClient::~RemoteConfigClient() { Shutdown(); }

void RemoteConfigClient::Shutdown() {
    // Set before the join, which would otherwise wait for a running transfer to end by itself. The
    // flag is never reset, so fetches still queued are handed it as well.
    cancel_ = true;
    executor_->Shutdown();
}

void RemoteConfigClient::LoadState() {
    std::string path = StatePath(dataDir_);
    std::error_code ec;
    // An empty data directory turns persistence off, here and in SaveState; values then last only
    // as long as the client.
    if (dataDir_.empty() || !fs::exists(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a parse error gives a discarded value. An exception leaving a
    // job would end the program.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::Warning("Remote config state %s is unreadable; starting without stored values", path.c_str());
        return;
    }
    // Taken only after reading and parsing, so readers on other threads do not wait for that disk
    // access.
    std::lock_guard<std::mutex> lock(stateMutex_);
    auto num = [&](const char* key) -> int64_t {
        auto it = doc.find(key);
        return it != doc.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
    };
    if (auto it = doc.find("fetched"); it != doc.end()) JsonToMap(*it, fetched_);
    if (auto it = doc.find("active"); it != doc.end()) JsonToMap(*it, active_);

    // Stored times come from an earlier run whose clock may have been wrong (or
    // from a damaged file): none may lie in the future, and a throttle may not
    // outlast the longest wait a server can ask for. Clamped in milliseconds,
    // before they become time points, so no value can overflow.
    const int64_t nowMs = ToMs(WallClock::now());
    const int64_t latestEndMs = nowMs + static_cast<int64_t>(kMaxThrottleSeconds * 1000);
    // std::clamp needs its low bound not above its high one; the inner max ensures that even when
    // the clock stands before 1970 and nowMs is negative.
    auto clamp = [](int64_t ms, int64_t hi) { return std::clamp<int64_t>(ms, 0, std::max<int64_t>(hi, 0)); };
    const int64_t storedFetched = StoredMs(doc, "fetchedTimeMs"), storedActive = StoredMs(doc, "activeTimeMs");
    const int64_t storedFetch = StoredMs(doc, "fetchTimeMs"), storedEnd = StoredMs(doc, "throttledEndTimeMs");
    // With now at 3000, stored times of 9000 fetched and 5000 active both clamp to 3000. Equal
    // times would stop ActivateAsync, which wants a strictly newer fetch, so active then becomes
    // 2999.
    int64_t fetched = clamp(storedFetched, nowMs), active = clamp(storedActive, nowMs);
    // Values fetched but never activated stay waiting for activation.
    if (storedActive < storedFetched && fetched > 0 && active >= fetched) active = fetched - 1;
    const int64_t fetch = clamp(storedFetch, nowMs), end = clamp(storedEnd, latestEndMs);
    // A missing time was read as 0 and becomes the epoch, which DoFetch takes to mean that nothing
    // was ever fetched.
    fetchedTime_ = FromMs(fetched);
    activeTime_ = FromMs(active);
    info_.fetchTime = FromMs(fetch);
    info_.throttledEndTime = FromMs(end);
    int64_t status = num("lastFetchStatus"), reason = num("lastFetchFailureReason");
    // Only numbers that match an enumerator are cast; others leave the member's default in place.
    if (status >= 0 && status <= 2) info_.lastFetchStatus = static_cast<LastFetchStatus>(status);
    if (reason >= 0 && reason <= 2) info_.lastFetchFailureReason = static_cast<FetchFailureReason>(reason);
    if (fetched != storedFetched || active != storedActive || fetch != storedFetch || end != storedEnd) {
        Log::Warning("Remote config state %s held times outside now and the longest throttle; corrected",
                     path.c_str());
        SaveState();
    }
}

void RemoteConfigClient::SaveState() {
    if (dataDir_.empty()) return;
    json doc = {{"fetched", MapToJson(fetched_)},
                {"active", MapToJson(active_)},
                {"fetchedTimeMs", ToMs(fetchedTime_)},
                {"activeTimeMs", ToMs(activeTime_)},
                {"fetchTimeMs", ToMs(info_.fetchTime)},
                {"throttledEndTimeMs", ToMs(info_.throttledEndTime)},
                {"lastFetchStatus", static_cast<int>(info_.lastFetchStatus)},
                {"lastFetchFailureReason", static_cast<int>(info_.lastFetchFailureReason)}};
    std::string path = StatePath(dataDir_);
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    // Whole or not at all: on a full disk the previous state stays.
    std::string error;
    // By default dump throws on text that is not valid UTF-8; the replace handler writes a
    // substitute character instead, so one odd value cannot stop the save.
    if (!WriteFileAtomically(path, doc.dump(2, ' ', false, json::error_handler_t::replace), &error))
        Log::Warning("Remote config state not saved, the previous one is kept: %s", error.c_str());
}

Task RemoteConfigClient::CheckAndFixDependenciesAsync() {
    Task task = Task::Make(executor_);
    executor_->Post([this, task] {
        DependencyStatus status = DependencyStatus::Available;
        if (!dataDir_.empty()) {
            std::error_code ec;
            fs::create_directories(dataDir_, ec);
            std::string probe = (fs::path(dataDir_) / ".remote_config_probe").string();
            std::ofstream out(probe, std::ios::trunc);
            // Creating a file is the test itself. A failed open for whatever cause reports
            // UnavailablePermission, and without a data directory the check reports Available.
            if (!out.good()) status = DependencyStatus::UnavailablePermission;
            out.close();
            fs::remove(probe, ec);
        }
        task.Finish(TaskStatus::RanToCompletion, static_cast<int>(status));
    });
    return task;
}

Task RemoteConfigClient::SetDefaultsAsync(std::vector<std::pair<std::string, DefaultValueVariant>> defaults) {
    Task task = Task::Make(executor_);
    executor_->Post([this, task, defaults = std::move(defaults)] {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Merges into the existing defaults: keys not listed keep their value, and of duplicate
        // keys the last one counts.
        for (const auto& [key, value] : defaults) {
            std::string text;
            if (auto* s = std::get_if<std::string>(&value)) text = *s;
            else if (auto* i = std::get_if<int32_t>(&value)) text = std::to_string(*i);
            else if (auto* b = std::get_if<bool>(&value)) text = *b ? "true" : "false";
            else {
                std::ostringstream o;
                // The stream's six significant digits give 0.5 as "0.5" and 2.0 as "2", where
                // std::to_string would pad with zeros.
                o << std::get<double>(value);
                text = o.str();
            }
            defaults_[key] = text;
        }
        task.Finish(TaskStatus::RanToCompletion);
    });
    return task;
}

Task RemoteConfigClient::FetchAsync(std::chrono::seconds cacheExpiration) {
    Task task = Task::Make(executor_);
    executor_->Post([this, task, cacheExpiration] { DoFetch(task, cacheExpiration); });
    return task;
}

bool RemoteConfigClient::ParseEntries(const std::string& body, std::map<std::string, std::string>& out,
                                      std::string& why) {
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        why = "the answer is not a JSON object";
        return false;
    }
    const json* entries = &doc;
    // {"entries":{"a":1}} and {"a":1} both give a = "1". Without "entries", a "state" key makes
    // the whole object count as having no values, which is a success.
    if (auto it = doc.find("entries"); it != doc.end()) {
        if (!it->is_object()) {
            why = "\"entries\" is not an object";
            return false;
        }
        entries = &*it;
    } else if (doc.contains("state")) {
        return true;  // a template without values
    }
    // Numbers keep their JSON spelling, so 3 gives "3" and 2.0 gives "2.0". A null, array or
    // nested object costs only its own key.
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const json& v = *it;
        if (v.is_string()) out[it.key()] = v.get<std::string>();
        else if (v.is_boolean()) out[it.key()] = v.get<bool>() ? "true" : "false";
        else if (v.is_number()) out[it.key()] = v.dump();
        else
            Log::Warning("Remote config value for \"%s\" is not a text, number or boolean; ignored",
                         LogField(it.key()).c_str());
    }
    return true;
}

void RemoteConfigClient::DoFetch(const Task& task, std::chrono::seconds cacheExpiration) {
    auto now = WallClock::now();
    // Locks stateMutex_ itself, so it must be called with the mutex free. Each caller finishes the
    // task afterwards, when Info already shows the failure.
    auto fail = [&](FetchFailureReason reason) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = reason;
        SaveState();
    };
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Comes before the cache test, so during a throttle a call faults even if the last values
        // are still fresh.
        if (now < info_.throttledEndTime) {
            // The server asked us to wait: do not ask again before its time.
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.lastFetchFailureReason = FetchFailureReason::Throttled;
            SaveState();
            task.Finish(TaskStatus::Faulted);
            return;
        }
        // With a fetch at 10:00:00 and an expiration of 3600 s, a call at 10:59:59 succeeds
        // without a request and one at 11:00:00 sends it. Zero or a negative expiration skips this
        // shortcut.
        if (cacheExpiration.count() > 0 && fetchedTime_.time_since_epoch().count() != 0 &&
            now - fetchedTime_ < cacheExpiration) {
            info_.lastFetchStatus = LastFetchStatus::Success;
            task.Finish(TaskStatus::RanToCompletion);
            return;
        }
        info_.lastFetchStatus = LastFetchStatus::Pending;
    }

    std::string scheme = http::Scheme(settings_.url);
    std::string shown = http::Shown(settings_.url);
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        Log::Warning("Remote config address \"%s\" is not an http, https or file address", shown.c_str());
        fail(FetchFailureReason::Error);
        task.Finish(TaskStatus::Faulted);
        return;
    }

    http::Request request;
    request.url = settings_.url;
    request.protocols = "http,https,file";
    request.timeoutSeconds = settings_.timeoutSeconds;
    request.headers = {"Accept: application/json"};
    // Runs without the state mutex, so Info and GetValue stay responsive for the whole transfer.
    http::Response response = http::Perform(request, &cancel_);

    if (response.canceled) {
        task.Finish(TaskStatus::Canceled);  // the status stays pending
        return;
    }
    if (!response.received) {
        if (response.timedOut)
            Log::Warning("Remote config fetch from %s timed out after %.1f s", shown.c_str(), settings_.timeoutSeconds);
        else
            Log::Warning("Remote config fetch from %s failed: %s", shown.c_str(), response.error.c_str());
        fail(FetchFailureReason::Error);
        task.Finish(TaskStatus::Faulted);
        return;
    }
    if (response.status == 429) {
        double wait = response.retryAfterSeconds.value_or(kDefaultThrottleSeconds);
        // The negated test catches NaN as well as negative waits: -5 becomes 60 s. The cap below
        // turns 90000 s into 86400.
        if (!(wait >= 0)) wait = kDefaultThrottleSeconds;
        wait = std::min(wait, kMaxThrottleSeconds);
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            // Set before fail, whose SaveState then writes it, so the throttle holds in the next
            // run. The wait counts from the answer's arrival, not from the start of the fetch.
            info_.throttledEndTime =
                WallClock::now() + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(wait));
        }
        fail(FetchFailureReason::Throttled);
        task.Finish(TaskStatus::Faulted);
        return;
    }
    // A file address has no HTTP status to judge, so it is exempt.
    if (scheme != "file" && (response.status < 200 || response.status >= 300)) {
        Log::Warning("Remote config fetch from %s failed: HTTP %ld", shown.c_str(), response.status);
        fail(FetchFailureReason::Error);
        task.Finish(TaskStatus::Faulted);
        return;
    }
    std::map<std::string, std::string> entries;
    std::string why;
    if (response.bodyTooLarge) why = "the answer is larger than allowed";
    // An oversized body is not parsed at all. On this and the other failures fetched_ and
    // fetchedTime_ stay, so earlier values can still be activated.
    if (!why.empty() || !ParseEntries(response.body, entries, why)) {
        Log::Warning("Remote config fetch from %s failed: %s", shown.c_str(), why.c_str());
        fail(FetchFailureReason::Error);
        task.Finish(TaskStatus::Faulted);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Replaces the whole map: a key the server no longer sends is gone after the next
        // activation, and reads of it fall back to the default.
        fetched_ = std::move(entries);
        fetchedTime_ = WallClock::now();
        info_.fetchTime = fetchedTime_;
        info_.lastFetchStatus = LastFetchStatus::Success;
        info_.lastFetchFailureReason = FetchFailureReason::Invalid;
        SaveState();
    }
    task.Finish(TaskStatus::RanToCompletion);
}

Task RemoteConfigClient::ActivateAsync() {
    Task task = Task::Make(executor_);
    executor_->Post([this, task] {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // activeTime_ holds the fetch time of the active values, not the moment of activation, so
        // a repeated call finds equal times and skips the copy and the disk write. The task
        // completes normally either way.
        if (fetchedTime_ > activeTime_) {
            active_ = fetched_;
            activeTime_ = fetchedTime_;
            SaveState();
        }
        task.Finish(TaskStatus::RanToCompletion);
    });
    return task;
}

ConfigInfo RemoteConfigClient::Info() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return info_;
}

ConfigValue RemoteConfigClient::GetValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // A remote value wins even when its text is empty. Until LoadState has run on the worker,
    // values from an earlier run are not found here.
    if (auto it = active_.find(key); it != active_.end()) return {it->second, ValueSource::RemoteValue};
    if (auto it = defaults_.find(key); it != defaults_.end()) return {it->second, ValueSource::DefaultValue};
    // An unknown key gives empty text marked StaticValue, which BooleanValue reads as false.
    return {};
}

}  // namespace sandsmash
