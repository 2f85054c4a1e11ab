/*
 * Serves canned HTTP replies on a loopback port, including broken, slow and endless ones, and logs
 * the requests it sees. One thread accepts connections and gives each its own worker, which reads
 * one request, looks up the reply by path, sends it and closes. The reply table, the request log
 * and the worker list share mutex_, which is not held while a worker waits or sends. Loops that
 * wait check stopping_ at short intervals, so stop can join the threads.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// send may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a connection closed by the client into an error return instead of a SIGPIPE that would end
// the test process. On an error the rest is dropped silently.
void sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Turns "%2e" into "." and copies an incomplete or non-hex escape such as "%4" or "%zz" unchanged.
// The digit checks also keep stoi from throwing. A "+" stays a "+".
std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// If the socket cannot be made, bound or listened on, listenFd_ is -1 and no thread starts, so
// callers should check port() before use.
LoopbackServer::LoopbackServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below; test programs
    // can then run side by side.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 32) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the descriptor and port are in place.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::stop() {
    // Only the first call does the work, so the destructor may follow an explicit stop.
    if (stopping_.exchange(true)) return;
    // With the accept thread gone no worker can be added, so the list taken below is complete.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The threads are moved out and joined without the lock, because a worker in serve may
        // need mutex_ to finish.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

std::string LoopbackServer::url(const std::string& path) const {
    // The path is appended as it is, so it must begin with a slash.
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::set(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces an earlier reply for the path. Workers copy the reply they found, so a request
    // already being answered keeps the old one.
    replies_[path] = std::move(reply);
}

void LoopbackServer::set(const std::string& path, std::string body, int status) {
    // Takes no lock here, since the overload called below locks the same mutex.
    Reply r;
    r.status = status;
    r.body = std::move(body);
    set(path, std::move(r));
}

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

// Compares the path as the client sent it, undecoded: a request for "/a%20b" may be answered by
// the reply set for "/a b", but it is counted only under "/a%20b".
int LoopbackServer::count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& r : seen_) n += r.path == path;
    return n;
}

int LoopbackServer::total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(seen_.size());
}

// Forgets the requests only; the replies stay set.
void LoopbackServer::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
}

void LoopbackServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // Waits at most 20 ms at a time, so that stopping_ is noticed even when nobody connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker owns fd and closes it after serve, whichever return serve takes. Finished
        // threads stay in the list until stop joins them.
        workers_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LoopbackServer::serve(int fd) {
    // Read the head (bounded size and time), then a body of Content-Length bytes.
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t headEnd = std::string::npos;
    size_t want = 0;
    while (!stopping_ && std::chrono::steady_clock::now() < deadline && data.size() < 65536) {
        // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a length of 20 is
        // complete at 124 bytes.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                for (const char* key : {"Content-Length:", "content-length:"}) {
                    size_t at = head.find(key);
                    if (at != std::string::npos)
                        want = std::strtoul(head.c_str() + at + std::strlen(key), nullptr, 10);
                }
            }
        }
    }
    if (headEnd == std::string::npos) return;

    SeenRequest req;
    req.head = data.substr(0, headEnd);
    req.body = data.substr(headEnd + 4);
    // In "GET /u/ok.txt HTTP/1.1" the spaces are at 3 and 13, so the path is the 9 characters from
    // 4. A query string would be part of it.
    size_t sp1 = req.head.find(' ');
    size_t sp2 = req.head.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    req.method = req.head.substr(0, sp1);
    req.path = req.head.substr(sp1 + 1, sp2 - sp1 - 1);

    Reply reply;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before the delay and the reply, so a test can see the count rise while the client
        // is still waiting.
        seen_.push_back(req);
        auto it = replies_.find(req.path);
        // The exact spelling goes first; the decoded one lets a reply set under a plain name match
        // an escaped request.
        if (it == replies_.end()) it = replies_.find(percentDecode(req.path));
        if (it != replies_.end()) {
            reply = it->second;
            known = true;
        }
    }
    if (!known) {
        reply.status = 404;
        reply.body = "not found";
    }

    // Sleeps in slices of 5 ms so that a long delay does not hold up stop.
    auto wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
    while (!stopping_ && std::chrono::steady_clock::now() < wakeAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (stopping_) return;

    switch (reply.kind) {
        case Reply::Kind::Drop:
            return;  // closed without a byte
        case Reply::Kind::Garbage:
            sendAll(fd, "\x01\x02 this is not HTTP at all \xff\xfe\r\n\r\n" + reply.body);
            return;
        case Reply::Kind::Endless:
            sendEndless(fd);
            return;
        case Reply::Kind::Normal:
        case Reply::Kind::Truncate:
        case Reply::Kind::Drip:
            break;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    // Content-Length above gives the full size, so for a 10-byte body the client is promised 10,
    // gets 5 and then sees the connection close.
    if (reply.kind == Reply::Kind::Truncate)
        out += reply.body.substr(0, reply.body.size() / 2);
    else
        out += reply.body;
    if (reply.kind != Reply::Kind::Drip) {
        sendAll(fd, out);
        return;
    }
    // Sends head and body alike one byte at a time, checking for stop before each.
    for (char c : out) {
        if (stopping_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(Reply::kDripMs));
    }
}

void LoopbackServer::sendEndless(int fd) {
    // A small send buffer keeps endlessBytes_ close to what the client really took, rather than
    // what the system queued for it.
    const int small = 16 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // The chunk size is hexadecimal: 0x4000 is 16384 bytes of data, 16392 with the size line and
    // the final line break. No zero-length chunk is ever sent, so the body has no proper end.
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
    // Bounded all the same, so a client that never stops cannot keep a test running for good.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    uint64_t sent = 0;
    size_t offset = 0;
    while (!stopping_ && sent < (1ull << 30) && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) return;
        const ssize_t n =
            ::send(fd, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return;  // the client closed the connection
        sent += static_cast<uint64_t>(n);
        endlessBytes_ += static_cast<uint64_t>(n);
        // A partial send resumes inside the chunk, which keeps the framing valid: after 10000 of
        // 16392 bytes the next send starts at 10000, and sending the other 6392 wraps to 0.
        offset = (offset + static_cast<size_t>(n)) % chunk.size();
    }
}

}  // namespace testsupport
