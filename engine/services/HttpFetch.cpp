// http::Perform in the browser. A worker thread cannot receive the answers of
// an asynchronous request (it never returns to its event loop), and the
// blocking form has no timeout and cannot be cancelled. So the worker hands
// the transfer to the page's main thread, which runs it as an ordinary
// asynchronous fetch (no frame waits for it), and the worker waits on a
// condition variable with the request's deadline and cancel flag. On a
// deadline or a cancel the worker asks the main thread to abort the request
// and goes on at once.
//
// Main-thread fields of a transfer are touched only on the main thread; the
// answer is handed over under the transfer's mutex. The transfer is shared
// (worker, start message, fetch callbacks, abort message), so whoever finishes
// last frees it.
#include <emscripten.h>
#include <emscripten/fetch.h>
#include <emscripten/threading.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/services/Http.h"

// EM_ASM names its arguments $0, $1...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

namespace sandsmash::http {

namespace {

struct Transfer {
    // Set by the worker before the start message; read-only afterwards.
    std::string url, method, body;
    std::vector<std::string> headerText;  // name, value, name, value...
    std::vector<const char*> headerList;  // pointers into headerText, null-terminated
    unsigned long xhrTimeoutMs = 0;
    size_t maxBytes = 0;

    // Main thread only.
    emscripten_fetch_t* fetch = nullptr;
    bool closed = false;  // answered, aborted or never started: no callback may act again

    // The answer, under `m`.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool received = false;
    long status = 0;
    std::string data;
    bool tooLarge = false;
    std::string headers;
    std::string error;
};
using Shared = std::shared_ptr<Transfer>;

Transfer& Of(emscripten_fetch_t* fetch) { return **static_cast<Shared*>(fetch->userData); }

void Hand(Transfer& t) {
    {
        std::lock_guard<std::mutex> lock(t.m);
        t.done = true;
    }
    t.cv.notify_all();
}

// Frees the request and the callbacks' reference (main thread).
void Close(Transfer& t) {
    emscripten_fetch_t* fetch = t.fetch;
    t.fetch = nullptr;
    if (!fetch) return;
    auto* holder = static_cast<Shared*>(fetch->userData);
    Shared keep = *holder;  // `t` lives through the close
    if (fetch->readyState != 4) {
        // Closing alone leaves the request running, and its answer would then
        // land in freed memory: stop it first.
        EM_ASM(
            {
                if (typeof Fetch !== "undefined" && Fetch.xhrs[$0 - 1]) Fetch.xhrs[$0 - 1].abort();
            },
            fetch->id);
    }
    emscripten_fetch_close(fetch);
    delete holder;
}

void Settle(emscripten_fetch_t* fetch, bool success) {
    Transfer& t = Of(fetch);
    if (t.closed) return;
    t.closed = true;
    t.fetch = fetch;
    {
        std::lock_guard<std::mutex> lock(t.m);
        // A non-2xx status also comes through the error path, with its answer.
        const bool answered = success || (fetch->readyState == 4 && fetch->status > 0 && fetch->status < 1000);
        if (answered) {
            t.received = true;
            t.status = fetch->status;
            if (fetch->numBytes > t.maxBytes)
                t.tooLarge = true;
            else if (fetch->data)
                t.data.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
            const size_t n = emscripten_fetch_get_response_headers_length(fetch);
            if (n > 0) {
                t.headers.assign(n + 1, '\0');
                emscripten_fetch_get_response_headers(fetch, t.headers.data(), n + 1);
                t.headers.resize(n);
            }
        } else {
            t.error = "the request failed (no network, or the server does not let this page reach it)";
        }
    }
    Hand(t);
    Close(t);
}

void OnSuccess(emscripten_fetch_t* fetch) { Settle(fetch, true); }
void OnError(emscripten_fetch_t* fetch) { Settle(fetch, false); }

void OnProgress(emscripten_fetch_t* fetch) {
    Transfer& t = Of(fetch);
    if (t.closed) return;
    const uint64_t seen = fetch->dataOffset + fetch->numBytes;
    if (seen <= t.maxBytes && fetch->totalBytes <= t.maxBytes) return;
    // Too large: the status is known, the body is not kept; stop reading.
    t.closed = true;
    t.fetch = fetch;
    {
        std::lock_guard<std::mutex> lock(t.m);
        t.received = true;
        t.status = fetch->status;
        t.tooLarge = true;
    }
    Hand(t);
    Close(t);
}

void StartOnMain(void* arg) {
    auto* message = static_cast<Shared*>(arg);
    Shared keep = *message;
    delete message;
    Transfer& t = *keep;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, t.method.c_str(), sizeof attr.requestMethod - 1);
    // REPLACE: straight to the network, never the fetch library's IndexedDB cache.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = t.xhrTimeoutMs;
    attr.onsuccess = OnSuccess;
    attr.onerror = OnError;
    attr.onprogress = OnProgress;
    attr.requestHeaders = t.headerList.data();
    if (!t.body.empty()) {
        attr.requestData = t.body.data();  // copied when the request is sent
        attr.requestDataSize = t.body.size();
    }
    auto* holder = new Shared(keep);
    attr.userData = holder;
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, t.url.c_str());
    if (!fetch) {
        delete holder;
        t.closed = true;
        {
            std::lock_guard<std::mutex> lock(t.m);
            t.error = "could not start a transfer";
        }
        Hand(t);
        return;
    }
    if (!t.closed) t.fetch = fetch;  // else it settled (and was freed) inside emscripten_fetch
}

void AbortOnMain(void* arg) {
    auto* message = static_cast<Shared*>(arg);
    Shared keep = *message;
    delete message;
    Transfer& t = *keep;
    if (t.closed) return;
    t.closed = true;
    Close(t);
}

}  // namespace

Response Perform(const Request& request, const std::atomic<bool>* cancel) {
    Response response;
    if (emscripten_is_main_browser_thread()) {
        // The answer arrives on this very thread: waiting here would never end.
        Log::Error("http::Perform was called on the browser's main thread; transfers run on worker threads only");
        response.error = "transfers cannot run on the main thread";
        return response;
    }
    const std::string scheme = Scheme(request.url);
    if (scheme == "file") {
        response.error = "file addresses cannot be read in the browser";
        return response;
    }
    if ((scheme != "http" && scheme != "https") || !ProtocolAllowed(request.protocols, scheme)) {
        response.error = "the address is not an allowed http or https address";
        return response;
    }
    if (request.method != "GET" && request.method != "POST") {
        response.error = "unsupported method " + request.method;
        return response;
    }
    if (cancel && cancel->load()) {
        response.canceled = true;
        response.error = "canceled";
        return response;
    }

    auto t = std::make_shared<Transfer>();
    t->url = request.url;
    t->method = request.method;
    if (request.method == "POST") t->body = request.body;
    for (const std::string& h : request.headers) {
        const size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        size_t v = colon + 1;
        while (v < h.size() && (h[v] == ' ' || h[v] == '\t')) ++v;
        t->headerText.push_back(h.substr(0, colon));
        t->headerText.push_back(h.substr(v));
    }
    for (const std::string& s : t->headerText) t->headerList.push_back(s.c_str());
    t->headerList.push_back(nullptr);
    t->maxBytes = request.maxResponseBytes;
    // The browser's own limit only backs ours up: the deadline below decides.
    t->xhrTimeoutMs = static_cast<unsigned long>(request.timeoutSeconds * 1000) + 2000;

    emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, StartOnMain, new Shared(t));

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(request.timeoutSeconds > 0 ? request.timeoutSeconds : 0));
    bool timedOut = false, canceled = false;
    {
        std::unique_lock<std::mutex> lock(t->m);
        while (!t->done) {
            if (cancel && cancel->load()) {
                canceled = true;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                timedOut = true;
                break;
            }
            // Short waits so a cancel request is seen within a tenth of a second.
            t->cv.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (!canceled && !timedOut) {
            response.received = t->received;
            response.status = t->status;
            response.bodyTooLarge = t->tooLarge;
            if (t->received && !t->tooLarge) response.body = std::move(t->data);
            response.error = t->error;
        }
    }
    if (canceled || timedOut) {
        emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, AbortOnMain, new Shared(t));
        response.canceled = canceled;
        response.timedOut = timedOut;
        response.error = canceled ? "canceled" : "timed out";
        return response;
    }
    if (response.received)
        response.retryAfterSeconds = RetryAfterFromHeaders(t->headers, static_cast<long long>(std::time(nullptr)));
    return response;
}

}  // namespace sandsmash::http
