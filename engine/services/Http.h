// One blocking HTTP(S)/file transfer over libcurl, for the service clients'
// worker threads (never call it on the main thread). Bounded in time and size,
// cancellable from another thread, restricted to the protocols the caller
// names, no redirects followed, peers verified for https.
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

}  // namespace sandsmash::http
