/*
 * Serves scripted answers by path and counts the requests for each. The accept thread gives every
 * connection its own worker, which reads one request, copies the answer for its path, waits out
 * the delay, sends what the fault calls for and closes. Scripts, counts and the worker list share
 * one mutex, so a test may change an answer while requests are running. The constructor binds
 * before it starts the thread, so the port is known once it returns; the destructor stops
 * accepting before it joins the workers.
 */
#pragma once
// A loopback HTTP/1.1 server (127.0.0.1, ephemeral port) whose answers can go wrong the ways a
// phone's network does: late, cut off, refused by the server, or not HTTP at all. One
// short-lived thread per connection; every wait is bounded so a test never hangs on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

enum class Fault {
    None,      // the scripted status and body
    Slow,      // the same, after delayMs
    Drop,      // the connection closes before any byte of an answer
    Truncate,  // headers announce the whole body, half of it comes, then the connection closes
    Garbage,   // bytes that are not an HTTP answer
};

// The order of the members matters, as answers are written as brace lists. The delay applies with
// any fault, not just Slow.
struct Answer {
    int status = 200;
    std::string body;
    Fault fault = Fault::None;
    int delayMs = 0;
};

class FaultServer {
  public:
    FaultServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is still 0, so the system picks a free one, read back below. On failure
        // port() stays 0 and no thread starts, so callers should check for a port above 0.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 32) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        accept_ = std::thread([this] { acceptLoop(); });
    }
    ~FaultServer() {
        stop_ = true;
        // Joined first, so that no worker can be added after the list is taken.
        if (accept_.joinable()) accept_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Workers lock the same mutex in serve, so joining them while holding it could
            // deadlock. They are moved out and joined without the lock.
            workers.swap(workers_);
        }
        for (std::thread& t : workers)
            if (t.joinable()) t.join();
        if (fd_ >= 0) ::close(fd_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Replaces the whole answer for later requests; a worker that has already copied the old one
    // still sends that.
    void set(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = std::move(answer);
    }
    // Must not lock here: the overload it calls takes the mutex, which is not recursive.
    void set(const std::string& path, std::string body, int status = 200) {
        set(path, Answer{status, std::move(body), Fault::None, 0});
    }
    // Counts requests that have arrived, including unscripted paths, and before any delay, so the
    // answer may not have been sent yet.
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
            // The 20 ms limit lets the loop notice stop_ when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void sendAll(int c, const std::string& out) {
        size_t sent = 0;
        while (sent < out.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone away into an error instead of a signal that would end the test
            // process.
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
    }
    void serve(int c) {
        std::string request;
        char buf[4096];
        // Reads up to the blank line after the headers. Silent polls add up over the request: 100
        // of 20 ms, about 2 seconds, and then it goes on with what it has.
        for (int waited = 0; request.find("\r\n\r\n") == std::string::npos && waited < 100;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                ++waited;
                continue;
            }
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        std::string path;
        size_t sp = request.find(' ');
        // For "GET /u/a HTTP/1.1" the spaces are at 3 and 8, which gives the 4 characters "/u/a".
        // A request without a space is counted under the empty path.
        if (sp != std::string::npos)
            path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        Answer a{404, "not found", Fault::None, 0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++counts_[path];
            auto it = answers_.find(path);
            if (it != answers_.end()) a = it->second;
        }
        // Wait in small steps so that stopping the server is never held up.
        for (int waited = 0; waited < a.delayMs && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string head = "HTTP/1.1 " + std::to_string(a.status) +
                                 " X\r\nContent-Length: " + std::to_string(a.body.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        switch (a.fault) {
            case Fault::Drop:
                break;
            case Fault::Truncate:
                // A body of 60 bytes is announced as 60 and 30 are sent. An empty body would make
                // this a complete answer.
                sendAll(c, head + a.body.substr(0, a.body.size() / 2));
                break;
            case Fault::Garbage:
                // The length is given because the literal contains zero bytes; without it the
                // string would end after the fourth byte.
                sendAll(c, std::string("\x16\x03\x01\x02\x00\x01\x00\xff garbage\r\n\r\n", 21));
                break;
            case Fault::None:
            case Fault::Slow:
                sendAll(c, head + a.body);
                break;
        }
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accept_;
    // Guards answers_, counts_ and workers_; mutable so that the const counters can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> counts_;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> workers_;
};

}  // namespace reliability
