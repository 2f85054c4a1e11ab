// The HTTP client's transport in the browser: emscripten_fetch (the browser's own TLS, redirects
// and connection handling). Completions arrive from the browser's event loop between frames and
// wait in the finished queue for poll(), as libcurl's do.
#ifdef __EMSCRIPTEN__
#include <algorithm>
#include <vector>

#include "engine/base/Log.h"
#include "engine/net/HttpFetchTransfer.h"

namespace engine {

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    cancelAll();
}

void HttpClient::detach(Transfer&) {}

std::string HttpClient::startTransfer(RequestId id, HttpRequest& request) {
    auto t = std::make_unique<Transfer>();
    t->client = this;
    t->id = id;
    t->response.tag = request.tag;
    t->response.url = request.url;
    t->cap = request.maxBodyBytes ? std::min(request.maxBodyBytes, maxBodyBytes_) : maxBodyBytes_;
    t->postBody = std::move(request.body);
    t->method = request.method == HttpMethod::Post ? "POST" : "GET";
    for (const auto& h : request.headers) {
        if (h.find('\r') != std::string::npos || h.find('\n') != std::string::npos)
            return "header with a line break";
        const size_t colon = h.find(':');
        if (colon == std::string::npos) return "header without a colon";
        std::string value = h.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        t->headerStrings.push_back(h.substr(0, colon));
        t->headerStrings.push_back(value);
    }
    for (const auto& s : t->headerStrings) t->headerPointers.push_back(s.c_str());
    t->headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", t->method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.userData = t.get();
    const double timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 30.0;
    attr.timeoutMSecs = static_cast<unsigned long>(timeout * 1000.0);
    attr.requestHeaders = t->headerPointers.data();
    if (request.method == HttpMethod::Post) {
        attr.requestData = t->postBody.data();
        attr.requestDataSize = t->postBody.size();
    }
    attr.onsuccess = [](emscripten_fetch_t* f) {
        static_cast<Transfer*>(f->userData)->client->finishTransfer(f, 0);
    };
    attr.onerror = [](emscripten_fetch_t* f) {
        static_cast<Transfer*>(f->userData)->client->finishTransfer(f, 1);
    };
    // A body announced or grown past the cap is stopped by the next poll (closing a fetch from
    // inside its own progress event is not safe).
    attr.onprogress = [](emscripten_fetch_t* f) {
        auto* t = static_cast<Transfer*>(f->userData);
        if (f->totalBytes > t->cap || f->dataOffset + f->numBytes > t->cap) t->overCap = true;
    };
    Transfer* raw = t.get();
    t->callback = std::move(request.callback);
    active_.emplace(id, std::move(t));
    raw->fetch = emscripten_fetch(&attr, request.url.c_str());
    if (!raw->fetch) {
        request.callback = std::move(raw->callback);
        active_.erase(id);
        return "the browser refused the request";
    }
    return {};
}

size_t HttpClient::onBody(char*, size_t, size_t, void*) {
    return 0;
}

// code: 0 the browser delivered a response, 1 it failed, 2 the body outgrew the cap. Closing the
// fetch (with the transfer) aborts a capped one.
void HttpClient::finishTransfer(void* handle, int code) {
    auto* f = static_cast<emscripten_fetch_t*>(handle);
    auto it = active_.find(static_cast<Transfer*>(f->userData)->id);
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    HttpResponse& r = t->response;
    r.code = f->status;
    if (code == 2 || f->numBytes > t->cap) {
        r.error = "response body larger than " + std::to_string(t->cap) + " bytes";
    } else if (f->status == 0) {
        r.error = "no response (network error, timeout or refused by the browser)";
    } else if (f->status < 200 || f->status > 299) {
        r.error = "HTTP status " + std::to_string(f->status);
    } else {
        r.succeeded = true;
        r.body.assign(f->data, f->data + f->numBytes);
    }
    if (!r.succeeded)
        engine::log("HttpClient: request \"%s\" to %s failed: %s", r.tag.c_str(), r.url.c_str(),
                    r.error.c_str());
    finished_.push_back(Finished{t->id, std::move(t->callback), std::move(r)});
}

void HttpClient::collectFinished() {
    std::vector<emscripten_fetch_t*> over;
    for (const auto& [id, t] : active_)
        if (t->overCap && t->fetch) over.push_back(t->fetch);
    for (emscripten_fetch_t* f : over) finishTransfer(f, 2);
}

}  // namespace engine
#endif
