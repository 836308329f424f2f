#include "engine/core/Persist.h"

#include <atomic>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sandsmash::platform {

namespace {
std::atomic<long long> g_requests{0};
// The highest ticket a finished copy held, and the highest one a failed copy held.
std::atomic<long long> g_done{0};
std::atomic<long long> g_failed{0};
std::atomic<bool> g_manual{false};

void RaiseTo(std::atomic<long long>& value, long long to) {
    long long now = value.load();
    while (now < to && !value.compare_exchange_weak(now, to)) {
    }
}
}  // namespace

long long RequestPersist() {
    const long long ticket = g_requests.fetch_add(1) + 1;
#ifdef __EMSCRIPTEN__
    // web/platform.js coalesces: one copy in flight, one waiting.
    MAIN_THREAD_ASYNC_EM_ASM({
        if (Module["sandsmashPersist"]) Module["sandsmashPersist"]($0);
        else Module["_sandsmash_persist_done"]($0, 0);
    }, double(ticket));
#else
    if (!g_manual.load()) RaiseTo(g_done, ticket);
#endif
    return ticket;
}

PersistState PersistStateOf(long long ticket) {
    if (g_done.load() >= ticket) return PersistState::Done;
    if (g_failed.load() >= ticket) return PersistState::Failed;
    return PersistState::Pending;
}

void ReportPersisted(long long ticket, bool ok) { RaiseTo(ok ? g_done : g_failed, ticket); }

void SetManualPersistForTests(bool manual) {
    g_manual.store(manual);
    if (!manual) RaiseTo(g_done, g_requests.load());
}

long long persistRequests() { return g_requests.load(); }

}  // namespace sandsmash::platform

#ifdef __EMSCRIPTEN__
// web/platform.js: the copy holding every request up to `ticket` ended.
extern "C" EMSCRIPTEN_KEEPALIVE void sandsmash_persist_done(double ticket, int ok) {
    sandsmash::platform::ReportPersisted(static_cast<long long>(ticket), ok != 0);
}
#endif
