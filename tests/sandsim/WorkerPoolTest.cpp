// The pool the falling-sand parallel mode runs on: every item of every job runs
// exactly once, whether jobs follow each other at once (workers still looking
// for work) or after a pause (workers asleep), for 1 to 15 threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sandsim/WorkerPool.h"

namespace sandsmash::testing {
namespace {

TEST(WorkerPool, EveryItemOfEveryJobRunsOnce) {
    for (int threads : {1, 2, 4, 8, 15}) {
        WorkerPool pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        std::vector<std::atomic<int>> runs(97);
        std::set<int> indexes;
        std::mutex indexMutex;
        for (int job = 0; job < 200; ++job) {
            for (auto& r : runs) r.store(0);
            const int count = 1 + job % 97;
            auto item = [&](int i) {
                runs[static_cast<size_t>(i)].fetch_add(1);
                std::lock_guard<std::mutex> lock(indexMutex);
                indexes.insert(WorkerPool::ThreadIndex());
            };
            pool.For(count, item);
            for (int i = 0; i < 97; ++i)
                ASSERT_EQ(runs[static_cast<size_t>(i)].load(), i < count ? 1 : 0)
                    << threads << " threads, job " << job << ", item " << i;
            // Now and then a pause longer than the workers look for work: they sleep.
            if (job % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int index : indexes) {
            EXPECT_GE(index, 0);
            EXPECT_LT(index, threads);
        }
    }
}

}  // namespace
}  // namespace sandsmash::testing
