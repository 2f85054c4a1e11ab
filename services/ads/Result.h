#pragma once
// The last result of an asynchronous ads operation (initialize, load, show): a status, an
// error code (0 means none), an error message and one completion callback with a user
// pointer. A Result is a handle: copies share the operation's state and may be read from any
// thread. A default-constructed Result stands for "no operation yet" and is Invalid.
#include <memory>
#include <string>

namespace services::ads {

enum class ResultStatus { Pending, Complete, Invalid };

// Error codes the stand-in answers with.
enum AdError : int {
    kAdErrorNone = 0,
    kAdErrorInternal = 1,
    kAdErrorNetwork = 2,
    kAdErrorNoFill = 3,  // the ad server had no ad for the request
    kAdErrorUninitialized = 4,
    kAdErrorAlreadyInitialized = 5,
    kAdErrorLoadInProgress = 6,
    kAdErrorNotLoaded = 7,
    kAdErrorInvalidArgument = 8,
};

class Result {
  public:
    using Completion = void (*)(const Result& result, void* userData);

    Result() = default;
    ResultStatus status() const;
    int error() const;
    std::string errorMessage() const;
    // The one completion callback. Registered on a pending result it is called once, on the
    // thread that completes the operation (the stand-in's own thread); registered on a complete
    // result it is called at once on the caller's thread; on an invalid result never.
    // A later registration replaces an earlier one that has not run yet.
    void OnCompletion(Completion callback, void* userData) const;

    // Same operation (copies of one result).
    bool operator==(const Result& o) const { return state_ == o.state_; }

    // Used by the stand-in's ad objects.
    static Result makePending();
    static Result makeComplete(int error, std::string message);
    void complete(int error, std::string message) const;

  private:
    struct State;
    explicit Result(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// Complete with error code 0.
inline bool succeeded(const Result& r) {
    return r.status() == ResultStatus::Complete && r.error() == kAdErrorNone;
}

}  // namespace services::ads
