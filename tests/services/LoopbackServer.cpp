/*
 * A small HTTP server for tests on 127.0.0.1. One background thread accepts a connection, reads
 * one request, passes it to the handler and closes the connection after the reply, so a delayed
 * reply also holds up the next client. The handler runs on that thread and must lock whatever it
 * shares with the test; the list of received requests has its own mutex and is handed out as a
 * copy. Waits are short polls or sleeps, so a stop request is soon noticed.
 */
#include "tests/services/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sandsmash::testing {

namespace {

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, int port) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // On failure fd_ goes back to -1 and no thread is started, which leaves Stop with nothing to
    // do.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // With port 0 the system picks a free port, so the real number has to be read back.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Stop() {
    stop_ = true;
    // The thread polls fd_, so it has to end before the socket is closed. A second call finds no
    // thread and fd_ at -1.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The probe gives the port up again when it is destroyed on return, so the caller can bind it
// later.
int LoopbackServer::FreePort() {
    LoopbackServer probe([](const Received&) { return Reply{}; });
    return probe.port();
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackServer::Received> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void LoopbackServer::Run() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Serve(client);
        ::close(client);
    }
}

void LoopbackServer::Serve(int client) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    char buf[4096];
    // Read the head, then as much body as Content-Length says.
    while (!stop_ && Clock::now() < deadline) {
        // The 4 is the blank-line mark after the head: with headerEnd at 100 and a 20-byte body,
        // reading stops at 124 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        // Searches all data so far, not just the new piece, because the mark may be split between
        // two reads.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string head = data.substr(0, headerEnd);
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t cl = head.find("content-length:");
            // 15 is the length of "content-length:". Without that header the length stays 0 and
            // the body is empty.
            if (cl != std::string::npos) contentLength = std::strtoul(head.c_str() + cl + 15, nullptr, 10);
        }
    }
    // An incomplete head is neither answered nor recorded; the caller just closes the connection.
    if (headerEnd == std::string::npos) return;
    Received r;
    std::istringstream line(data.substr(0, data.find("\r\n")));
    line >> r.method >> r.path;
    r.body = data.substr(headerEnd + 4, contentLength);
    Reply reply = handler_(r);
    {
        // Recorded before the reply goes out, so a client that has its answer can count on finding
        // the request in requests().
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(r);
    }
    auto wakeAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(reply.delaySeconds));
    while (!stop_ && Clock::now() < wakeAt) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (stop_) return;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    for (const auto& h : reply.headers) out += h + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
}

}  // namespace sandsmash::testing
