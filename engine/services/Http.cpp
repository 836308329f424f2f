/*
 * Runs one transfer on the calling thread by driving a single libcurl easy handle through a multi
 * handle. Perform sets the options, then loops until libcurl reports the transfer done or the
 * cancel flag is seen. While it loops, OnBody and OnHeader run on the same thread and fill the
 * Response through a Transfer that lives on Perform's stack, so they need no lock. Afterwards the
 * curl result is sorted into canceled, answered or failed, and the handles are released on the
 * single way out.
 */
#include "engine/services/Http.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <curl/curl.h>

namespace sandsmash::http {

namespace {

// curl_global_init must not run twice at once, and Perform may start on several threads together.
// call_once holds the later callers until the first has finished.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Passed to both callbacks as their user pointer. It only borrows the request and response, which
// outlive the transfer because Perform blocks.
struct Transfer {
    const Request* request;
    Response* response;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // The check comes before the append, so the body never grows past the cap. With a cap of
    // 1048576, 1040000 bytes held and a chunk of 16384, the sum 1056384 ends the transfer; a body
    // of exactly 1048576 bytes still passes.
    if (t->response->body.size() + n > t->request->maxResponseBytes) {
        // Nothing past the cap is wanted and the status is known by now: the
        // transfer ends here (CURLE_WRITE_ERROR) rather than at the timeout.
        t->tooLarge = true;
        t->response->body.clear();
        return 0;
    }
    t->response->body.append(data, n);
    return n;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Accepts whole seconds or a date and gives a wait that is never negative: "120" gives 120, a date
// 90 seconds ahead gives about 90, a past date gives 0.
std::optional<double> ParseRetryAfter(const std::string& value) {
    std::string v = Trim(value);
    if (v.empty()) return std::nullopt;
    if (std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // At most nine digits, so 999999999 is the longest wait accepted.
        if (v.size() > 9) return std::nullopt;
        return std::strtod(v.c_str(), nullptr);
    }
    time_t when = curl_getdate(v.c_str(), nullptr);  // an HTTP date
    if (when < 0) return std::nullopt;
    double delta = std::difftime(when, std::time(nullptr));
    return delta > 0 ? delta : 0;
}

// libcurl calls this once per header line, and the data is not null-terminated, hence the copy by
// length. The status line normally has no colon and falls through. A repeated Retry-After replaces
// the earlier one. Returning anything other than n would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "retry-after") t->response->retryAfterSeconds = ParseRetryAfter(line.substr(colon + 1));
    }
    return n;
}

}  // namespace

Response Perform(const Request& request, const std::atomic<bool>* cancel) {
    GlobalInit();
    Response response;
    Transfer transfer{&request, &response};

    // A multi handle is used because curl_easy_perform would keep control until the end, leaving
    // no point at which to look at the cancel flag.
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        response.error = "could not start a transfer";
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        return response;
    }
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
    // A 3xx answer is therefore returned to the caller with its own status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this libcurl may use signals for timeouts, which does not work in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
    // Connecting never gets longer than the whole transfer: limits of 5 and 3 seconds give 3000 ms
    // for both.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(request.connectTimeoutSeconds, request.timeoutSeconds) * 1000));
    // An answer that announces a larger size ends before its body.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "sandsmash/1");
    if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the body, so the request must stay unchanged
        // until the transfer ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    curl_multi_add_handle(multi, easy);
    int running = 1;
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        if (cancel && cancel->load()) {
            response.canceled = true;
            break;
        }
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        // Nothing is running, yet no completion message came: without this the loop would never
        // end.
        if (!finished && running == 0) {
            result = CURLE_RECV_ERROR;
            finished = true;
        }
        // Short polls so a cancel request is seen within a tenth of a second.
        if (!finished) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }

    // Ended at the size cap: an answer all the same, only without its body.
    const bool overCap =
        (transfer.tooLarge && result == CURLE_WRITE_ERROR) || result == CURLE_FILESIZE_EXCEEDED;
    if (response.canceled) {
        response.error = "canceled";
    } else if (result == CURLE_OK || overCap) {
        response.received = true;
        response.bodyTooLarge = overCap || transfer.tooLarge;
        if (response.bodyTooLarge) response.body.clear();
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    } else {
        response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        response.error = curl_easy_strerror(result);
    }
    // Drops the partial body that OnBody may have gathered before a cancel or failure.
    if (!response.received) response.body.clear();

    // The easy handle leaves the multi handle before either is cleaned up. The header list goes
    // last because the easy handle refers to it until then.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    return response;
}

}  // namespace sandsmash::http
