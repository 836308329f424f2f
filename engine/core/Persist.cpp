#include "engine/core/Persist.h"

#include <atomic>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sandsmash::platform {

namespace {
std::atomic<long long> g_requests{0};
}  // namespace

void RequestPersist() {
    g_requests.fetch_add(1, std::memory_order_relaxed);
#ifdef __EMSCRIPTEN__
    // web/platform.js coalesces: one copy in flight, one waiting.
    MAIN_THREAD_ASYNC_EM_ASM({
        if (Module["sandsmashPersist"]) Module["sandsmashPersist"]();
    });
#endif
}

long long persistRequests() { return g_requests.load(std::memory_order_relaxed); }

}  // namespace sandsmash::platform
