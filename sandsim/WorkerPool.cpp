/*
 * Run publishes a job under the mutex with a new generation number, then works on it beside the
 * workers. Every thread claims items by compare-exchange on next_ and reports them in done_, which
 * Run watches until the count is reached. Between jobs a worker spins on published_ for a while,
 * then sleeps on wake_.
 */
#include "sandsim/WorkerPool.h"

#include <chrono>

namespace sandsmash {

WorkerPool::WorkerPool(int threads) {
    if (threads < 1) threads = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when it cannot tell.
    if (threads < 1) threads = 1;
    workers_.reserve(static_cast<size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Loop(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a worker about to sleep cannot miss it between testing the
        // condition and waiting.
        stop_ = true;
    }
    wake_.notify_all();
    for (Thread& t : workers_)
        if (t.joinable()) t.join();
}

void WorkerPool::Run(int count, void (*task)(void*, int), void* context) {
    if (count <= 0) return;
    if (workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task(context, i);
        return;
    }
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = ++generation_;
        task_ = task;
        context_ = context;
        count_ = count;
        done_.store(0, std::memory_order_relaxed);
        // Resets the item index and tags it with the job in one store: generation 3 starts at 3 <<
        // 32, and each claim adds 1.
        next_.store(uint64_t{generation} << 32, std::memory_order_release);
        published_.store(generation, std::memory_order_release);
    }
    wake_.notify_all();
    // When this returns no item is left to claim, but workers may still be running theirs, hence
    // the wait on done_. Its acquire pairs with the release in Work, making the items' writes
    // visible to the caller.
    Work(generation);
    while (done_.load(std::memory_order_acquire) != count) std::this_thread::yield();
}

void WorkerPool::Work(uint32_t generation) {
    void (*task)(void*, int);
    void* context;
    int count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A late worker leaves here if a newer job has replaced its own; Loop then picks up the
        // newer one.
        if (generation != generation_) return;
        task = task_;
        context = context_;
        count = count_;
    }
    uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(v >> 32) != generation || static_cast<int>(v & 0xffffffffu) >= count) return;
        // A failed exchange reloads v, so the generation and range are tested again before the
        // next try.
        if (!next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) continue;
        task(context, static_cast<int>(v & 0xffffffffu));
        done_.fetch_add(1, std::memory_order_release);
        v = next_.load(std::memory_order_acquire);
    }
}

void WorkerPool::Loop(int index) {
    index_ = index;
    uint32_t seen = 0;
    for (;;) {
        // A falling-sand step runs a few jobs back to back: a worker looks for
        // the next one for a short while before it sleeps, since waking a
        // sleeping thread takes tens of microseconds (a large world's step on
        // four threads is some 700).
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
        for (int spin = 1; published_.load(std::memory_order_acquire) == seen; ++spin) {
            // The clock is read only on every 64th turn, keeping most turns to a single atomic
            // load.
            if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition also catches a job published between the end of the spin and taking
            // the lock, when its notification would have gone unheard.
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
        }
        Work(seen);
    }
}

}  // namespace sandsmash
