/*
 * Callers on any thread stamp and number an event and put it in a memory list under one mutex; a
 * single worker thread swaps that list out, appends it to the SQLite queue and uploads from there.
 * Two running totals, events handed in and events dealt with, let Flush wait for a point in the
 * stream. Open sets the settings and flags before it starts the worker, and Close sets the stop
 * flags and joins it, so the worker reads settings without the lock. File and network work happens
 * with the mutex released, so logging never waits for either.
 */
#include "engine/services/Analytics.h"

#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/services/Http.h"

namespace sandsmash {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string NewSessionId() {
    // A private source: drawing from the game's shared one would change its replays.
    std::random_device device;
    // The clock's low 32 bits are mixed in, so the seed still differs between runs where the
    // random device repeats itself.
    RandomSource source(device() ^ static_cast<uint32_t>(NowMs()));
    char buf[40];
    // Three times eight hex digits and the terminator take 25 of the 40 bytes.
    std::snprintf(buf, sizeof buf, "%08x%08x%08x", source.NextU32(), source.NextU32(), source.NextU32());
    return buf;
}

}  // namespace

AnalyticsClient::AnalyticsClient() : sessionId_(NewSessionId()) {}

// Destroying a std::thread that is still joinable ends the program, so the worker has to be joined
// first.
AnalyticsClient::~AnalyticsClient() { Close(); }

AnalyticsClient& AnalyticsClient::Instance() {
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::Open(const std::string& dataDir, const AnalyticsSettings& settings) {
    // Close locks mutex_ itself, so it must run before the lock below. Afterwards no worker is
    // left that could read the settings while they change.
    Close();
    std::lock_guard<std::mutex> lock(mutex_);
    dataDir_ = dataDir;
    settings_ = settings;
    uploading_ = false;
    if (!settings.endpoint.empty()) {
        std::string scheme = http::Scheme(settings.endpoint);
        if (scheme == "http" || scheme == "https")
            uploading_ = true;
        else
            Log::Error("Analytics endpoint %s is not an http or https address; events stay in the local queue",
                       http::Shown(settings.endpoint).c_str());
    }
    stop_ = false;
    cancel_ = false;
    queueLoaded_ = false;
    // Started last, with every flag already set. The worker's first step takes mutex_, so it waits
    // there until Open returns.
    worker_ = std::thread([this] { Run(); });
}

void AnalyticsClient::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!worker_.joinable()) return;
        stop_ = true;
        // stop_ ends the worker's waits, while cancel_ is also handed to the running HTTP request
        // so that the join below need not sit out its timeout.
        cancel_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, because the worker needs mutex_ to store the last events and leave
    // its loop.
    worker_.join();
    worker_ = std::thread();
}

void AnalyticsClient::SetObserver(std::function<void(const AnalyticsEvent&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void AnalyticsClient::LogEvent(const std::string& name, const std::string& param, const std::string& value) {
    AnalyticsEvent e;
    e.name = name;
    e.param = param;
    e.text = value;
    Enqueue(std::move(e));
}

void AnalyticsClient::LogEvent(const std::string& name, const std::string& param, double value) {
    AnalyticsEvent e;
    e.name = name;
    e.param = param;
    e.numeric = true;
    e.number = value;
    Enqueue(std::move(e));
}

void AnalyticsClient::Enqueue(AnalyticsEvent e) {
    e.timeMs = NowMs();
    std::function<void(const AnalyticsEvent&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // nextId_ carries on across Close and Open, so ids stay distinct for the whole life of the
        // client: the session's hex digits, then -0, -1 and so on.
        e.id = sessionId_ + "-" + std::to_string(nextId_++);
        observer = observer_;
        pending_.push_back(e);
        ++logged_;
        // Before Open (or if the worker is gone) the memory list is the queue: keep it bounded too.
        if (!worker_.joinable() && pending_.size() > static_cast<size_t>(settings_.maxQueuedEvents)) {
            pending_.pop_front();
            // An event dropped here counts as dealt with. That keeps logged_ equal to written_
            // plus what is pending or in the worker's hands, which Flush relies on.
            ++written_;
            ++dropped_;
            Log::Warning("Analytics queue is full (%d events); dropped the oldest event",
                         settings_.maxQueuedEvents);
        }
        pendingCount_ = pending_.size();
    }
    wake_.notify_all();
    // Called on a copy and outside the lock, so an observer may log events or replace itself
    // without deadlock.
    if (observer) observer(e);
}

bool AnalyticsClient::Flush(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The target is fixed at entry, so events logged during the wait do not prolong it. With 10
    // logged and 7 written, it returns once written_ reaches 10. It gives false on timeout.
    uint64_t target = logged_;
    return progress_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return written_ >= target; });
}

bool AnalyticsClient::WaitUntilDelivered(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return progress_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return queueLoaded_ && pending_.empty() && written_ >= logged_ && queued_.load() == 0; });
}

void AnalyticsClient::Run() {
    AnalyticsQueue queue;
    std::string path, error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path = AnalyticsQueue::PathIn(dataDir_);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    bool damaged = false;
    bool opened = queue.Open(path, false, &error, &damaged);
    // Only a damaged file is moved away. One that fails to open for another reason, such as
    // missing rights, stays where it is.
    if (!opened && damaged) {
        // Kept for inspection, out of the way, so this and later runs queue again.
        std::string aside = AnalyticsQueue::MoveAside(path);
        if (!aside.empty()) {
            Log::Error("Analytics queue %s could not be read (%s); moved it to %s and started a fresh queue",
                       path.c_str(), error.c_str(), aside.c_str());
            opened = queue.Open(path, false, &error);
        }
    }
    if (!opened) {
        Log::Error("Analytics queue %s cannot be opened (%s); events are kept in memory for this run",
                   path.c_str(), error.c_str());
        // The same append and upload steps then work on an in-memory database, whose events go
        // when the worker closes it.
        queue.Open(":memory:", false, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Events left by an earlier run count at once, so the first pass of the loop can upload
        // them before anything new is logged.
        queued_ = queue.Count();
        queueLoaded_ = true;
    }
    progress_.notify_all();

    using Clock = std::chrono::steady_clock;
    double backoff = settings_.initialBackoffSeconds;
    Clock::time_point nextAttempt = Clock::now();
    bool failureLogged = false;
    bool writeErrorLogged = false;

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::deque<AnalyticsEvent> batch;
        batch.swap(pending_);
        pendingCount_ = 0;
        // Sampled together with the swap: a pass that sees stopping set also holds everything
        // logged before the stop.
        bool stopping = stop_;
        lock.unlock();

        if (!batch.empty()) {
            std::vector<AnalyticsEvent> events(std::make_move_iterator(batch.begin()),
                                               std::make_move_iterator(batch.end()));
            int dropped = queue.Append(events, settings_.maxQueuedEvents);
            if (dropped < 0) {
                if (!writeErrorLogged)
                    Log::Error("Analytics queue %s could not be written; %zu events lost", path.c_str(),
                               events.size());
                writeErrorLogged = true;
                dropped_ += static_cast<int64_t>(events.size());
            } else if (dropped > 0) {
                dropped_ += dropped;
                Log::Warning("Analytics queue is full (%d events); dropped the %d oldest", settings_.maxQueuedEvents,
                             dropped);
            }
            queued_ = queue.Count();
        }

        bool waitForRetry = false;
        // Once stopping, a pass only stores events; the unsent ones wait in the file for the next
        // run.
        if (!stopping && uploading_ && queued_.load() > 0) {
            if (Clock::now() >= nextAttempt) {
                if (UploadOneBatch(queue)) {
                    backoff = settings_.initialBackoffSeconds;
                    if (failureLogged) Log::Info("Analytics upload works again");
                    failureLogged = false;
                } else if (!cancel_.load()) {
                    ++failedUploads_;
                    if (!failureLogged)
                        Log::Warning("Analytics upload failed; %" PRId64 " events stay queued and are retried",
                                     queued_.load());
                    failureLogged = true;
                    // With an initial 5 s and a maximum of 60 s, the waits are 5, 10, 20, 40, 60,
                    // 60. New events during a wait are still appended, but no upload is tried
                    // before nextAttempt.
                    nextAttempt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(backoff));
                    backoff = std::min(backoff * 2, settings_.maxBackoffSeconds);
                }
            }
            waitForRetry = true;
        }

        lock.lock();
        // The batch's strings were moved out, but the deque keeps its element count, so size()
        // still tells how many events were handled.
        written_ += batch.size();
        progress_.notify_all();
        if (stopping && pending_.empty()) break;
        // If the stop came during this pass, one more pass runs with stopping set and stores what
        // arrived meanwhile.
        if (!pending_.empty() || stop_) continue;
        if (waitForRetry && queued_.load() > 0) {
            // After a successful upload nextAttempt already lies in the past, so the loop sends
            // the next batch without waiting.
            if (Clock::now() < nextAttempt)
                wake_.wait_until(lock, nextAttempt, [&] { return stop_ || !pending_.empty(); });
        } else {
            wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
        }
    }
    lock.unlock();
    queue.Close();
}

bool AnalyticsClient::UploadOneBatch(AnalyticsQueue& queue) {
    std::vector<AnalyticsEvent> events = queue.Oldest(settings_.batchSize);
    if (events.empty()) return true;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : events) {
        nlohmann::json params = nlohmann::json::object();
        if (e.numeric)
            params[e.param] = e.number;
        else
            params[e.param] = e.text;
        list.push_back({{"id", e.id}, {"time", FormatUtcMillis(e.timeMs)}, {"name", e.name}, {"params", params}});
    }
    http::Request request;
    request.url = settings_.endpoint;
    request.method = "POST";
    // With the replace handler, invalid UTF-8 in an event becomes a replacement character. The
    // default handler would throw, and an exception leaving the worker thread ends the program.
    request.body = nlohmann::json{{"events", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.headers = {"Content-Type: application/json"};
    request.timeoutSeconds = settings_.timeoutSeconds;
    request.maxResponseBytes = 64 * 1024;
    http::Response response = http::Perform(request, &cancel_);
    if (!response.received || response.status < 200 || response.status >= 300) return false;

    std::vector<int64_t> seqs;
    for (const auto& e : events) seqs.push_back(e.seq);
    // When removal fails, the events stay queued and are sent again after the back-off, under the
    // same ids.
    if (!queue.Remove(seqs)) {
        Log::Error("Analytics queue %s: sent events could not be removed", AnalyticsQueue::PathIn(dataDir_).c_str());
        return false;
    }
    uploaded_ += static_cast<int64_t>(events.size());
    queued_ = queue.Count();
    return true;
}

}  // namespace sandsmash
