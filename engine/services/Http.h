// One blocking HTTP(S)/file transfer over libcurl, for the service clients'
// worker threads (never call it on the main thread). Bounded in time and size,
// cancellable from another thread, restricted to the protocols the caller
// names, no redirects followed, peers verified for https.
//
// In the browser (HttpFetch.cpp) the same call hands the transfer to the page's
// main thread as an asynchronous fetch and waits for it on the worker, so the
// bounds, the cancel flag and the answer are the same; file addresses are
// refused there, and the browser decides redirects, certificates and which
// answer headers a page may read (Retry-After only when the server exposes it).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace sandsmash::http {

struct Request {
    std::string url;
    std::string method = "GET";  // GET or POST
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    double timeoutSeconds = 10;
    double connectTimeoutSeconds = 5;
    size_t maxResponseBytes = 1 << 20;
    std::string protocols = "http,https";  // libcurl's protocol list
};

struct Response {
    bool received = false;  // a complete answer arrived (any status)
    long status = 0;        // HTTP status; 0 for file addresses
    std::string body;       // empty when it was larger than allowed
    bool bodyTooLarge = false;
    std::string error;      // why nothing usable arrived
    bool timedOut = false;
    bool canceled = false;
    std::optional<double> retryAfterSeconds;  // from a Retry-After header
};

// Safe to call from several threads; `cancel` may be set at any time.
Response Perform(const Request& request, const std::atomic<bool>* cancel = nullptr);

// The address's scheme in lower case ("" when it has none).
std::string Scheme(const std::string& url);
// The address without credentials, query or fragment, for log lines.
std::string Redacted(const std::string& url);
// An address as every log line shows it: redacted, then escaped and bounded
// like any other outside text (LogField).
std::string Shown(const std::string& url);
// Whether `scheme` is one of a comma-separated protocol list ("http,https").
bool ProtocolAllowed(const std::string& protocols, const std::string& scheme);
// A Retry-After value in seconds from `now`: delta-seconds or an HTTP date
// ("Sun, 06 Nov 1994 08:49:37 GMT"; a past date gives 0); nullopt when unreadable.
std::optional<double> ParseRetryAfterValue(const std::string& value, long long now);
// The Retry-After of a raw header block ("Name: value" lines, any case).
std::optional<double> RetryAfterFromHeaders(const std::string& headers, long long now);

}  // namespace sandsmash::http
