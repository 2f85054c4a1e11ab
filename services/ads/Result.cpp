/*
 * Copies of a result point at one heap State with its own mutex, so a completion made through one
 * copy shows in all of them. complete() moves the State once from Pending to Complete, and the
 * callback may be registered before or after that move. A handle without a State answers with
 * defaults and ignores registration and completion.
 */
#include "services/ads/Result.h"

#include <mutex>

namespace services::ads {

struct Result::State {
    mutable std::mutex mu;
    ResultStatus status = ResultStatus::Pending;
    int error = kAdErrorNone;
    std::string message;
    Completion callback = nullptr;
    void* userData = nullptr;
};

ResultStatus Result::status() const {
    if (!state_) return ResultStatus::Invalid;
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->status;
}

int Result::error() const {
    if (!state_) return kAdErrorNone;
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->error;
}

std::string Result::errorMessage() const {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->message;
}

void Result::OnCompletion(Completion callback, void* userData) const {
    if (!state_ || !callback) return;
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        if (state_->status != ResultStatus::Complete) {
            // Stored under the lock that complete() also takes, so a callback cannot slip in
            // between the status check and the completion and be lost.
            state_->callback = callback;
            state_->userData = userData;
            return;
        }
    }
    callback(*this, userData);
}

Result Result::makePending() {
    return Result(std::make_shared<State>());
}

Result Result::makeComplete(int error, std::string message) {
    Result r = makePending();
    r.complete(error, std::move(message));
    return r;
}

void Result::complete(int error, std::string message) const {
    if (!state_) return;
    Completion callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        // The first completion wins; a later one changes neither the error nor the message.
        if (state_->status == ResultStatus::Complete) return;
        state_->status = ResultStatus::Complete;
        state_->error = error;
        state_->message = std::move(message);
        callback = state_->callback;
        userData = state_->userData;
        state_->callback = nullptr;
    }
    // Called with the lock released: a callback that reads status() or error() takes the same
    // non-recursive mutex and would deadlock otherwise.
    if (callback) callback(*this, userData);
}

}  // namespace services::ads
