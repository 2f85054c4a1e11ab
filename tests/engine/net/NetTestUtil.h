#pragma once
// Shared helpers of the network tests: a bounded poll loop and log capture.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "tests/support/LogCapture.h"

namespace nettest {

// Polls until `done` holds or `maxSeconds` of real time passed; returns `done()`.
inline bool pollUntil(engine::HttpClient& client, const std::function<bool()>& done,
                      double maxSeconds = 10.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Polls until the client has nothing pending (bounded).
inline bool pollIdle(engine::HttpClient& client, double maxSeconds = 10.0) {
    return pollUntil(
        client, [&] { return client.pendingCount() == 0; }, maxSeconds);
}

using testsupport::LogCapture;

}  // namespace nettest
