#pragma once
// HTTP(S) requests over libcurl's multi interface, without threads. `send` starts a request;
// `poll()`, called once per frame on the main thread, moves every transfer on and runs the
// callbacks of the finished ones. A callback never runs inside `send`.
//
// Rules that no request can change:
// - only http:// and https:// addresses are fetched; anything else fails (logged);
// - HTTPS peers and host names are always verified (a CA bundle may be set for tests);
// - redirects are followed at most 5 times, and only to the same scheme, host and port as the
//   request's address: a redirect elsewhere fails the request (logged), so an answer cannot
//   send the game to another server (in the browser, redirects are the browser's: one to
//   another origin needs that server's consent, and a page is confined to its own origin);
// - a body larger than the cap (64 MiB unless the request or the client says less) fails at
//   the first byte past it: the transfer is stopped, nothing more is read.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class HttpClient;

struct HttpResponse {
    bool succeeded = false;  // transfer completed with a 2xx status
    long code = 0;           // HTTP status code, 0 when no response came
    std::vector<uint8_t> body;
    std::string error;  // why it failed; empty when it succeeded
    std::string tag;    // the request's tag
    std::string url;    // the request's address
};

enum class HttpMethod { Get, Post };

using HttpCallback = std::function<void(HttpClient& client, const HttpResponse& response)>;

struct HttpRequest {
    std::string url;
    HttpMethod method = HttpMethod::Get;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // sent with POST
    double timeoutSeconds = 30.0;      // whole transfer, connect included
    std::string tag;
    size_t maxBodyBytes = 0;  // 0: the client's cap
    HttpCallback callback;
};

class HttpClient {
  public:
    using RequestId = uint64_t;
    static constexpr size_t kDefaultMaxBodyBytes = 64u * 1024u * 1024u;
    static constexpr long kMaxRedirects = 5;

    // The process-wide client the game and the asset updater use.
    static HttpClient& instance();

    HttpClient();
    // Requests still in flight are dropped without their callbacks.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request and returns its id (never 0). A request that cannot start (bad address,
    // curl refused it) still gets its failure callback, from the next poll().
    RequestId send(HttpRequest request);

    // Moves transfers on without blocking and runs the callbacks of finished requests.
    // Returns how many callbacks ran. A poll() from inside a callback does nothing.
    int poll();

    // Drops a request; its callback will not run. Safe from inside a callback.
    void cancel(RequestId id);
    // Drops every request; no callbacks run.
    void cancelAll();

    // Requests started and not yet delivered.
    size_t pendingCount() const;

    // Certificate authorities used to verify HTTPS peers; empty for the system's own.
    void setCaBundle(const std::string& path);
    void setMaxBodyBytes(size_t bytes);

    // True for http:// and https:// addresses with a host (case-insensitive scheme).
    static bool isHttpUrl(const std::string& url);

  private:
    struct Transfer;
    struct Finished {
        RequestId id;
        HttpCallback callback;
        HttpResponse response;
    };

    // The transport (libcurl, or the browser's fetch): starts a checked request, or says why not.
    std::string startTransfer(RequestId id, HttpRequest& request);
    std::string followRedirect(Transfer& transfer, long status);
    // Stops a transfer's traffic before it is dropped.
    void detach(Transfer& transfer);
    static size_t onBody(char* data, size_t size, size_t count, void* transfer);
    void finishTransfer(void* easy, int curlCode);
    void collectFinished();

    void* multi_ = nullptr;
    RequestId nextId_ = 1;
    std::map<RequestId, std::unique_ptr<Transfer>> active_;
    std::deque<Finished> finished_;
    std::deque<Finished> delivering_;
    std::string caBundle_;
    size_t maxBodyBytes_ = kDefaultMaxBodyBytes;
    bool polling_ = false;
};

}  // namespace engine
