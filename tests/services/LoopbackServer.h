// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one thread, one connection
// at a time, each answer closes its connection. The handler chooses status,
// headers, body and an optional delay (cut short when the server stops).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sandsmash::testing {

class LoopbackServer {
public:
    struct Received {
        std::string method, path, body;
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  // "Name: value"
        double delaySeconds = 0;
    };
    using Handler = std::function<Reply(const Received&)>;

    // Port 0 picks a free port; a given port is reused (SO_REUSEADDR).
    explicit LoopbackServer(Handler handler, int port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    std::string Url(const std::string& path = "/") const;
    std::vector<Received> requests() const;
    void Stop();

    // A port that was free a moment ago (nothing listens on it now).
    static int FreePort();

private:
    void Run();
    void Serve(int client);

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

}  // namespace sandsmash::testing
