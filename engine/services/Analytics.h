// Our analytics client. LogEvent returns at once: the event is handed to a
// worker thread that appends it to the durable queue in the data directory
// and, when an http(s) endpoint is configured, uploads the queue oldest first
// in batches (JSON POST), removing events only once the server answered 2xx,
// retrying failures with doubling back-off. The queue is bounded: the oldest
// events are dropped, with a log line, once it is full.
//
// One client serves the program (Instance()); the AnalyticsManager component
// is its only caller in game code. Events logged before Open wait in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/services/AnalyticsQueue.h"
#include "engine/services/Settings.h"

namespace sandsmash {

class AnalyticsClient {
public:
    AnalyticsClient();
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    static AnalyticsClient& Instance();

    // Opens the queue in dataDir and starts the worker; closes an earlier session first.
    void Open(const std::string& dataDir, const AnalyticsSettings& settings);
    // Writes what is pending, stops the upload (unsent events stay queued) and the worker.
    void Close();
    bool isOpen() const { return worker_.joinable(); }

    void LogEvent(const std::string& name, const std::string& param, const std::string& value);
    void LogEvent(const std::string& name, const std::string& param, double value);

    // Waits until every event logged so far is in the queue file.
    bool Flush(double timeoutSeconds);
    // Waits until the queue is empty, every event accepted by the server.
    bool WaitUntilDelivered(double timeoutSeconds);

    // Sees every event as it is logged, on the caller's thread (tests, debug views).
    void SetObserver(std::function<void(const AnalyticsEvent&)> observer);

    int64_t queuedCount() const { return queued_.load() + static_cast<int64_t>(pendingCount_.load()); }
    int64_t uploadedCount() const { return uploaded_.load(); }
    int64_t failedUploads() const { return failedUploads_.load(); }
    int64_t droppedCount() const { return dropped_.load(); }

private:
    void Enqueue(AnalyticsEvent e);
    void Run();
    bool UploadOneBatch(AnalyticsQueue& queue);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<AnalyticsEvent> pending_;
    std::function<void(const AnalyticsEvent&)> observer_;
    std::thread worker_;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};

    std::string dataDir_;
    AnalyticsSettings settings_;
    bool uploading_ = false;
    bool queueLoaded_ = false;  // the worker has read the stored queue (under mutex_)

    uint64_t logged_ = 0;   // events handed in (under mutex_)
    uint64_t written_ = 0;  // events the worker has appended or dropped (under mutex_)
    std::atomic<size_t> pendingCount_{0};
    std::atomic<int64_t> queued_{0};
    std::atomic<int64_t> uploaded_{0};
    std::atomic<int64_t> failedUploads_{0};
    std::atomic<int64_t> dropped_{0};

    std::string sessionId_;
    uint64_t nextId_ = 0;
};

}  // namespace sandsmash
