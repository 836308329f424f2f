// The address and header helpers both transfer backends share (the browser
// backend reads Retry-After with them; the desktop one hands dates to libcurl).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/services/Http.h"

namespace sandsmash::http {
namespace {

// Passed in as the current time, so results for dates do not depend on the real clock.
constexpr long long kNow = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// A date gives the seconds from kNow: 08:50:37 less 08:49:37 is 60, and one day later is 86400.
// Past dates give 0, which is a usable value, unlike the nullopt for text that cannot be read.
TEST(HttpHelpers, RetryAfterReadsSecondsAndHttpDates) {
    struct Case {
        const char* value;
        std::optional<double> seconds;
    } cases[] = {
        {"120", 120.0},
        {" 7 ", 7.0},
        {"0", 0.0},
        {"Sun, 06 Nov 1994 08:50:37 GMT", 60.0},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 0.0},
        {"Sat, 05 Nov 1994 08:49:37 GMT", 0.0},  // already past
        {"Mon, 07 Nov 1994 08:49:37 GMT", 86400.0},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"1234567890", std::nullopt},  // more than nine digits
        {"soon", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:37 PST", std::nullopt},
        {"Sun, 06 Foo 1994 08:50:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:50:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:37 GMT trailing", std::nullopt},
    };
    // The quotes make the empty and the space-padded values recognisable in a failure message.
    for (const Case& c : cases) EXPECT_EQ(ParseRetryAfterValue(c.value, kNow), c.seconds) << '"' << c.value << '"';
}

// The name has to match as a whole: x-retry-after ends in the wanted name but must not count. The
// last line may lack its line break.
TEST(HttpHelpers, RetryAfterIsFoundInAHeaderBlockInAnyCase) {
    EXPECT_EQ(RetryAfterFromHeaders("content-type: application/json\r\nretry-after: 30\r\n", kNow), 30.0);
    EXPECT_EQ(RetryAfterFromHeaders("Retry-After:5", kNow), 5.0);
    EXPECT_EQ(RetryAfterFromHeaders("content-type: text/plain\r\n", kNow), std::nullopt);
    EXPECT_EQ(RetryAfterFromHeaders("", kNow), std::nullopt);
    EXPECT_EQ(RetryAfterFromHeaders("x-retry-after: 5\r\n", kNow), std::nullopt);
}

// List entries are compared whole and without regard to case, so htt does not match http.
TEST(HttpHelpers, ProtocolListsAndAddresses) {
    EXPECT_TRUE(ProtocolAllowed("http,https", "https"));
    EXPECT_TRUE(ProtocolAllowed("http,https,file", "file"));
    EXPECT_TRUE(ProtocolAllowed("HTTP", "http"));
    EXPECT_FALSE(ProtocolAllowed("http,https", "file"));
    EXPECT_FALSE(ProtocolAllowed("http,https", "htt"));
    EXPECT_FALSE(ProtocolAllowed("http,https", ""));
    EXPECT_FALSE(ProtocolAllowed("", "http"));
    EXPECT_EQ(Scheme("HTTPS://example.org/x"), "https");
    EXPECT_EQ(Scheme("/relative"), "");
    // User name, password, query and fragment are dropped; scheme, host and path stay.
    EXPECT_EQ(Redacted("https://user:pw@example.org/path?key=secret#f"), "https://example.org/path");
}

// Answers one request on 127.0.0.1 with an endless body (an 8 GiB length, or
// none and the body running until the connection closes), 64 KiB at a time,
// until the client goes away or 10 s have passed; counts what it sent.
class StreamingServer {
public:
    explicit StreamingServer(bool announceLength) : announce_(announceLength) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StreamingServer() { Stop(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big"; }
    bool ok() const { return port_ != 0; }
    long long sent() const { return sent_.load(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    void Serve() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pollfd p{fd_, POLLIN, 0};
        while (!stop_ && poll(&p, 1, 100) == 0) {
        }
        if (stop_) return;
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char request[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(client, request, sizeof request, 0);
            if (n <= 0) break;
            head.append(request, static_cast<size_t>(n));
        }
        const std::string headers = std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n") +
                                    (announce_ ? "Content-Length: 8589934592\r\n" : "") + "\r\n";
        send(client, headers.data(), headers.size(), MSG_NOSIGNAL);
        const std::string chunk(64 * 1024, 'x');
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            const ssize_t n = send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;  // the client closed the connection
            sent_ += n;
        }
        close(client);
    }

    bool announce_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long long> sent_{0};
    std::thread thread_;
};

class OversizedAnswer : public ::testing::TestWithParam<bool> {};

// Past the size cap the transfer ends: the answer is there (status, no body)
// and the server has sent little more than the cap, not a stream until the timeout.
TEST_P(OversizedAnswer, EndsTheTransferAtTheCap) {
    StreamingServer server(GetParam());
    ASSERT_TRUE(server.ok());
    Request request;
    request.url = server.Url();
    request.timeoutSeconds = 20;
    request.maxResponseBytes = 1 << 20;
    const Response response = Perform(request);
    EXPECT_TRUE(response.received) << response.error;
    EXPECT_TRUE(response.bodyTooLarge);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.timedOut);
    server.Stop();
    // The cap and what the two sockets' buffers hold.
    EXPECT_LT(server.sent(), 32ll << 20);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OversizedAnswer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Announced" : "Unannounced"; });

}  // namespace
}  // namespace sandsmash::http
