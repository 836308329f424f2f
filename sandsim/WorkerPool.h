// A small fork-join pool of worker threads for the falling-sand world's
// parallel mode: Run hands out the items of one job to the workers and the
// calling thread, which takes part, and returns when every item is done.
// Nothing is allocated per job; items are claimed one at a time, so which
// thread runs which item is left to chance: a job whose items touch disjoint
// data gives the same result for any number of threads.
//
// If a worker has not started yet (a browser starts threads when the page's
// loop turns), the caller runs the items itself: Run never waits for a thread
// to start, only for items already claimed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <version>
#include <vector>

namespace sandsmash {

class WorkerPool {
public:
    // `threads` counts the caller: 1 makes no workers; below 1 means one per
    // hardware thread.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    // Which of a pool's threads runs the caller: 0 for the thread that calls
    // Run (and any thread outside a pool), 1 .. threads() - 1 for the workers.
    static int ThreadIndex() { return index_; }

    // Runs task(context, i) for every i in [0, count). One caller at a time.
    void Run(int count, void (*task)(void* context, int item), void* context);
    template <class F>
    void For(int count, F& f) {
        Run(count, [](void* c, int i) { (*static_cast<F*>(c))(i); }, &f);
    }

private:
    // Claims and runs items of job `generation` until none is left.
    void Work(uint32_t generation);
    void Loop(int index);
    static inline thread_local int index_ = 0;

#if defined(__cpp_lib_jthread)
    using Thread = std::jthread;
#else
    using Thread = std::thread;  // the browser's C++ library has no jthread
#endif
    std::vector<Thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    uint32_t generation_ = 0;  // under mutex_
    void (*task_)(void*, int) = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    // The generation in the high half, the next item in the low half: a worker
    // that wakes late can only claim items of the job it saw.
    std::atomic<uint64_t> next_{0};
    std::atomic<int> done_{0};
    // generation_ once a job is ready, read by workers that spin before they sleep.
    std::atomic<uint32_t> published_{0};
    static constexpr int kSpinMicroseconds = 50;
};

}  // namespace sandsmash
