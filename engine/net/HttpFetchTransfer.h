#pragma once
// The browser build's transfer: one emscripten_fetch in flight (included by the client only).
#include <emscripten/fetch.h>

#include <string>
#include <vector>

#include "engine/net/HttpClient.h"

namespace engine {

struct HttpClient::Transfer {
    HttpClient* client = nullptr;
    RequestId id = 0;
    emscripten_fetch_t* fetch = nullptr;  // owned; closing it aborts the request
    std::string method;
    std::string postBody;
    std::vector<std::string> headerStrings;  // name, value, name, value...
    std::vector<const char*> headerPointers;
    HttpCallback callback;
    HttpResponse response;
    size_t cap = 0;
    bool overCap = false;  // seen in a progress event; stopped from the next poll
    ~Transfer() {
        if (fetch) emscripten_fetch_close(fetch);
    }
};

}  // namespace engine
