/*
 * Answers HTTP requests on a free loopback port with replies a test has set, and counts the
 * requests for each path. The constructor starts an accept thread, which hands each connection to
 * a worker that reads the request head, looks up the path, replies and closes. The test's thread
 * and the workers share the reply and count maps under one mutex. Call set() before the client
 * asks for a path, since an unknown path gets a 404.
 */
#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the publisher-information tests: one reply per path,
// "Connection: close", one short-lived thread per connection, every wait bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace menustest {

class LoopbackHttpServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    // If bind or listen fails, the port stays 0, fd_ goes back to -1 and no thread starts, so the
    // destructor has nothing to join or close.
    LoopbackHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname reads back which one.
        addr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        accept_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters: once the accept thread is joined, workers_ can't grow and is walked
    // without the lock. The listening socket is closed last, as the accept loop polls it.
    ~LoopbackHttpServer() {
        stop_ = true;
        if (accept_.joinable()) accept_.join();
        for (std::thread& t : workers_)
            if (t.joinable()) t.join();
        if (fd_ >= 0) ::close(fd_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void set(const std::string& path, std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[path] = Reply{status, std::move(body)};
    }
    int count(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }
    int total() const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& [path, c] : counts_) n += c;
        return n;
    }

  private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit lets the loop notice stop_ even when nobody connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        std::string request;
        char buf[4096];
        // Only silent polls count, so a client gets 40 x 50 ms = 2 s of silence in all. The whole
        // text is searched because the blank line may be split over two reads.
        for (int waited = 0; request.find("\r\n\r\n") == std::string::npos && waited < 40;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                ++waited;
                continue;
            }
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        std::string path;
        // For "GET /info HTTP/1.1" the spaces are at 3 and 9, so 9 - 3 - 1 = 5 characters give
        // "/info".
        size_t sp = request.find(' ');
        if (sp != std::string::npos)
            path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        Reply reply{404, "not found"};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the reply goes out, so a client that has its answer is already in
            // count().
            ++counts_[path];
            auto it = replies_.find(path);
            if (it != replies_.end()) reply = it->second;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                          " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + reply.body;
        size_t sent = 0;
        while (sent < out.size()) {
            // send may take only part of the text. MSG_NOSIGNAL turns a closed peer into an error
            // instead of a signal that would end the test process.
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accept_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, int> counts_;
    std::vector<std::thread> workers_;
};

}  // namespace menustest
