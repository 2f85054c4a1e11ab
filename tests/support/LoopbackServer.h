#pragma once
// A tiny scripted HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the tests that talk to the
// network. Answers can go wrong the ways a phone's network does: late, cut off, dropped, or not
// HTTP at all. Each connection is served on its own short-lived thread; every wait is bounded,
// and stop() (or the destructor) ends everything within a fraction of a second.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct Reply {
    enum class Kind {
        Normal,    // the scripted status, headers and body
        Drop,      // the connection closes before any byte of an answer
        Truncate,  // headers announce the whole body, half of it comes, then the connection closes
        Garbage,   // bytes that are not an HTTP answer
        Drip,      // the whole answer, one byte every kDripMs (a connection that barely moves)
        Endless,   // status 200 and a chunked body that never ends, sent as fast as it is taken
                   // (with a small send buffer, so what was sent is close to what was read)
    };
    static constexpr int kDripMs = 20;
    Reply() = default;
    Reply(int status_, std::string body_, Kind kind_ = Kind::Normal, int delayMs_ = 0)
        : status(status_), body(std::move(body_)), kind(kind_), delayMs(delayMs_) {}

    int status = 200;
    std::string body;
    Kind kind = Kind::Normal;
    int delayMs = 0;  // before anything is sent
    std::vector<std::pair<std::string, std::string>> headers;
};

struct SeenRequest {
    std::string method;
    std::string path;
    std::string head;  // request line and headers
    std::string body;
};

class LoopbackServer {
  public:
    LoopbackServer();  // listens at once; port() is 0 when that failed
    ~LoopbackServer();

    int port() const { return port_; }
    std::string url(const std::string& path = "") const;

    // Scripted answer for a path (query included; matched as sent or percent-decoded);
    // unknown paths get 404.
    void set(const std::string& path, Reply reply);
    void set(const std::string& path, std::string body, int status = 200);

    std::vector<SeenRequest> requests() const;
    int count(const std::string& path) const;                // requests seen for exactly this path
    int total() const;                                       // requests seen for any path
    uint64_t endlessBytes() const { return endlessBytes_; }  // sent in Endless answers
    void clearRequests();
    void stop();

  private:
    void acceptLoop();
    void serve(int fd);
    void sendEndless(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> endlessBytes_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<SeenRequest> seen_;
    std::vector<std::thread> workers_;
};

}  // namespace testsupport
