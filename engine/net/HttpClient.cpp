/*
 * Runs HTTP requests in the background and hands their answers to callbacks from inside poll().
 * send() numbers a request, then either queues a refusal in finished_ or has startTransfer() hand
 * it to libcurl and keep it in active_. Each poll() lets curl advance, finishTransfer() moves
 * completed requests from active_ to finished_, and poll() then delivers that queue through
 * delivering_. Curl transfers therefore stand still unless the owner keeps calling poll(). On
 * Emscripten the transfer part comes from HttpFetchTransfer.h, while the address checks, queues
 * and cancelling here are shared.
 */
#include "engine/net/HttpClient.h"

#ifdef __EMSCRIPTEN__
#include "engine/net/HttpFetchTransfer.h"
#else
#include <curl/curl.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>

#include "engine/base/Log.h"

namespace engine {

HttpClient& HttpClient::instance() {
    // Never destroyed: singletons that hold updaters may be torn down after it at exit.
    static HttpClient* client = new HttpClient;
    return *client;
}

#ifndef __EMSCRIPTEN__
// State of one request across all its redirect hops. Curl holds raw pointers to this object, its
// error buffer and its body, so it lives on the heap and must stay at one address until the handle
// is cleaned up.
struct HttpClient::Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // Owned here because curl does not copy CURLOPT_POSTFIELDS; a 307 or 308 hop sends it again.
    std::string postBody;
    HttpCallback callback;
    HttpResponse response;
    size_t cap = 0;
    bool tooLarge = false;
    bool post = false;
    std::string at;  // the address of the current hop
    int redirects = 0;
    // Fixed once at the start, so that redirects share one time budget instead of each getting a
    // fresh one.
    std::chrono::steady_clock::time_point deadline;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

HttpClient::HttpClient() {
    // Reference counted inside libcurl, so several clients (tests) are fine.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (!multi_) engine::log("HttpClient: curl_multi_init failed, requests will fail");
}

HttpClient::~HttpClient() {
    // Handles have to leave the multi handle before it is cleaned up. Callbacks of pending
    // requests are dropped without being run.
    cancelAll();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}
#endif

bool HttpClient::isHttpUrl(const std::string& url) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::string head = lower(url.substr(0, 8));
    size_t rest = 0;
    if (head.rfind("http://", 0) == 0)
        rest = 7;
    else if (head.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    if (url.size() <= rest) return false;
    char first = url[rest];
    if (first == '/' || first == '?' || first == '#') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters
    return true;
}

// Names under the reserved ".invalid" domain never resolve (the placeholder server settings
// use it): they fail at once instead of waiting on a name lookup.
static bool isReservedInvalidHost(const std::string& url) {
    size_t start = url.find("://");
    if (start == std::string::npos) return false;
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    std::string host =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (size_t colon = host.rfind(':'); colon != std::string::npos) host.erase(colon);
    while (!host.empty() && host.back() == '.') host.pop_back();
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::string suffix = ".invalid";
    return host == "invalid" ||
           (host.size() > suffix.size() &&
            host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0);
}

HttpClient::RequestId HttpClient::send(HttpRequest request) {
    RequestId id = nextId_++;
    // A refusal is queued like any other answer, so the caller has the id in hand before its
    // callback runs in a later step of poll().
    auto fail = [&](const std::string& why) {
        engine::log("HttpClient: request \"%s\" to %s refused: %s", request.tag.c_str(),
                    request.url.c_str(), why.c_str());
        Finished f{id, std::move(request.callback), {}};
        f.response.error = why;
        f.response.tag = request.tag;
        f.response.url = request.url;
        finished_.push_back(std::move(f));
        return id;
    };
    if (!isHttpUrl(request.url)) return fail("only http:// and https:// addresses are allowed");
    if (isReservedInvalidHost(request.url)) return fail("the .invalid domain never resolves");
    const std::string refused = startTransfer(id, request);
    if (!refused.empty()) return fail(refused);
    return id;
}

#ifndef __EMSCRIPTEN__
// Returns "" once curl has the request, else the reason for refusing it. On an early return the
// unique_ptr frees the handle and headers, and nothing has been added to active_.
std::string HttpClient::startTransfer(RequestId id, HttpRequest& request) {
    if (!multi_) return "no curl multi handle";

    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->easy = curl_easy_init();
    if (!t->easy) return "curl_easy_init failed";
    t->response.tag = request.tag;
    t->response.url = request.url;
    // A request can lower the client's limit but not raise it: with a limit of 1000, asking for
    // 4000 gives 1000, asking for 200 gives 200, and 0 means 1000.
    t->cap = request.maxBodyBytes ? std::min(request.maxBodyBytes, maxBodyBytes_) : maxBodyBytes_;
    t->postBody = std::move(request.body);

    CURL* e = t->easy;
    double timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 30.0;
    t->at = request.url;
    t->post = request.method == HttpMethod::Post;
    t->deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(timeout * 1000.0));
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so each can be checked (finishTransfer).
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caBundle_.c_str());
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000.0));
    // Lets curl give up early when the server declares a larger size; onBody() enforces the same
    // cap on bodies that arrive without a declared length.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpClient::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (request.method == HttpMethod::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postBody.data());
        // The explicit size lets a body contain NUL bytes; without it curl would measure the data
        // as a C string.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t->postBody.size()));
    }
    for (const auto& h : request.headers) {
        // A line break inside a header would let its value add further header lines to the
        // request.
        if (h.find('\r') != std::string::npos || h.find('\n') != std::string::npos)
            return "header with a line break";
        curl_slist* next = curl_slist_append(t->headers, h.c_str());
        if (!next) return "out of memory for headers";
        t->headers = next;
    }
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK)
        return "curl_multi_add_handle failed";
    // Taken only after every check has passed, because on a refusal send() still needs the
    // callback in the request to report the failure.
    t->callback = std::move(request.callback);
    active_.emplace(id, std::move(t));
    return {};
}

size_t HttpClient::onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A body may fill the cap exactly: with a cap of 10 and 8 bytes held, a chunk of 2 is stored
    // and a chunk of 3 stops the transfer.
    if (t->response.body.size() + n > t->cap) {
        t->tooLarge = true;
        return 0;  // makes curl stop the transfer with a write error
    }
    t->response.body.insert(t->response.body.end(), data, data + n);
    return n;
}

namespace {

// Scheme, host and port of an http(s) address ("https://a.example:443"), or "" when it does not
// parse; a port left out counts as the scheme's own.
std::string originOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = std::string(scheme) + "://" + host + ":" + port;
            std::transform(origin.begin(), origin.end(), origin.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

}  // namespace

// A redirect answer: why it is not followed, or "" once the transfer was sent on to the new
// address (same scheme, host and port only, so an answer never sends a request elsewhere).
std::string HttpClient::followRedirect(Transfer& t, long status) {
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) return "HTTP status " + std::to_string(status) + " without a usable Location";
    // Curl owns the string behind location, so it is copied before the handle is changed. Curl has
    // already resolved a relative Location into a full address.
    const std::string next = location;
    if (t.redirects >= kMaxRedirects)
        return "more than " + std::to_string(kMaxRedirects) + " redirects";
    if (!isHttpUrl(next)) return "redirect to " + next + " refused: not an http(s) address";
    const std::string from = originOf(t.at);
    // The empty check matters: two addresses that both fail to parse would otherwise compare as
    // equal.
    if (from.empty() || originOf(next) != from)
        return "redirect to " + next + " refused: another scheme, host or port than " + t.at;
    // The next hop gets only what remains: if a 30 second request spent 12 seconds so far, curl's
    // timeout becomes 18000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          t.deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return "timed out while following redirects";
    ++t.redirects;
    t.at = next;
    t.response.body.clear();
    t.tooLarge = false;
    t.errorBuffer[0] = 0;
    curl_easy_setopt(t.easy, CURLOPT_URL, next.c_str());
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    // As browsers do: 303, and 301/302 after a POST, go on as a GET; 307 and 308 keep the method.
    if (t.post && (status == 301 || status == 302 || status == 303)) {
        curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
        t.post = false;
    }
    // Works only because finishTransfer() has already taken the handle out of the multi handle;
    // curl refuses to add one that is still in it.
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), t.easy) != CURLM_OK)
        return "curl_multi_add_handle failed for a redirect";
    return {};
}

// Settles one transfer curl reports as done: either it goes on to a redirect's target, or its
// result moves to finished_ for poll() to deliver.
void HttpClient::finishTransfer(void* easyHandle, int code) {
    CURL* easy = static_cast<CURL*>(easyHandle);
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    if (!raw) return;
    auto it = active_.find(raw->id);
    if (it == active_.end()) return;

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    CURLcode result = static_cast<CURLcode>(code);
    std::string refused;
    if (result == CURLE_OK && !raw->tooLarge &&
        (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)) {
        refused = followRedirect(*raw, status);
        // The entry stays in active_ under the same id, so cancel() and pendingCount() keep
        // working between hops.
        if (refused.empty()) return;  // on its way to the next hop
    }
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);

    HttpResponse& r = t->response;
    // Stays 0 when no HTTP answer arrived. A refused redirect keeps its 3xx code, and the
    // response's url remains the one first requested.
    r.code = status;
    if (!refused.empty()) {
        r.error = refused;
        r.body.clear();
    } else if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        // Tested before the general curl error, since onBody() stopping a transfer shows up there
        // as a mere write error.
        r.error = "response body larger than " + std::to_string(t->cap) + " bytes";
        r.body.clear();
    } else if (result != CURLE_OK) {
        r.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : curl_easy_strerror(result);
    } else if (status < 200 || status > 299) {
        // The body is kept here, so a callback can still read what the server sent along with an
        // error status.
        r.error = "HTTP status " + std::to_string(status);
    } else {
        r.succeeded = true;
    }
    if (!r.succeeded)
        engine::log("HttpClient: request \"%s\" to %s failed: %s", r.tag.c_str(), r.url.c_str(),
                    r.error.c_str());
    finished_.push_back(Finished{t->id, std::move(t->callback), std::move(r)});
}

void HttpClient::collectFinished() {
    if (!multi_) return;
    CURLM* m = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        // Both values are read before the call, as removing the handle inside finishTransfer()
        // makes msg invalid. A redirect added again there advances at the next poll.
        if (msg->msg == CURLMSG_DONE) finishTransfer(msg->easy_handle, msg->data.result);
    }
}

#endif

int HttpClient::poll() {
    // A callback that calls poll() again gets 0 and delivers nothing, so callbacks do not nest.
    if (polling_) return 0;
    polling_ = true;
    collectFinished();
    // Deliver only what finished so far; requests a callback starts wait for the next poll.
    delivering_.swap(finished_);
    int ran = 0;
    while (!delivering_.empty()) {
        // Moved out of the queue before the call, so a callback that cancels requests, even its
        // own, cannot destroy the function being run.
        Finished f = std::move(delivering_.front());
        delivering_.pop_front();
        ++ran;
        if (f.callback) f.callback(*this, f.response);
    }
    polling_ = false;
    return ran;
}

#ifndef __EMSCRIPTEN__
// Has to run before a Transfer is destroyed, because curl requires a handle to leave the multi
// handle before its cleanup.
void HttpClient::detach(Transfer& t) {
    if (multi_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
}
#endif

// Drops the request wherever it stands, and its callback will not run. An id that is unknown or
// already delivered changes nothing.
void HttpClient::cancel(RequestId id) {
    auto it = active_.find(id);
    if (it != active_.end()) {
        detach(*it->second);
        active_.erase(it);
    }
    auto drop = [id](std::deque<Finished>& q) {
        q.erase(std::remove_if(q.begin(), q.end(), [id](const Finished& f) { return f.id == id; }),
                q.end());
    };
    drop(finished_);
    // Covers a callback cancelling another request whose answer is waiting in the same poll.
    drop(delivering_);
}

void HttpClient::cancelAll() {
    for (auto& [id, t] : active_) detach(*t);
    active_.clear();
    finished_.clear();
    delivering_.clear();
}

// An answer whose callback is running has already left delivering_ and is not counted.
size_t HttpClient::pendingCount() const {
    return active_.size() + finished_.size() + delivering_.size();
}

void HttpClient::setCaBundle(const std::string& path) {
    caBundle_ = path;
}

// Zero restores the default rather than lifting the limit.
void HttpClient::setMaxBodyBytes(size_t bytes) {
    maxBodyBytes_ = bytes ? bytes : kDefaultMaxBodyBytes;
}

}  // namespace engine
