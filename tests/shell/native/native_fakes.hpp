#pragma once

// Injectable stand-ins for the native commands' tests: a random source that
// plays given bytes or fails, and a monotonic clock moved by hand.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "shell/native/consent.hpp"
#include "support/random.hpp"

namespace native_test {

// Fills each request with the next queued byte pattern (a pattern shorter
// than the request repeats); a queued failure fails that request. When the
// queue is empty, it counts up from a seed so every fill differs.
class ScriptedRandom final : public support::RandomSource {
public:
    void queue_bytes(std::vector<std::uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        script_.push_back(Step{std::move(bytes), false});
    }
    void queue_failure() {
        std::lock_guard lock(mutex_);
        script_.push_back(Step{{}, true});
    }
    void fail_always(bool fail) {
        std::lock_guard lock(mutex_);
        fail_always_ = fail;
    }
    int fills() const {
        std::lock_guard lock(mutex_);
        return fills_;
    }

    support::Result<void> fill(std::span<std::uint8_t> out) override {
        std::lock_guard lock(mutex_);
        ++fills_;
        if (fail_always_) return support::fail("scripted failure: no entropy");
        if (!script_.empty()) {
            Step step = std::move(script_.front());
            script_.pop_front();
            if (step.fail) return support::fail("scripted failure: no entropy");
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = step.bytes.empty() ? 0 : step.bytes[i % step.bytes.size()];
            return {};
        }
        for (auto& byte : out) byte = static_cast<std::uint8_t>(counter_++ * 37 + 11);
        return {};
    }

private:
    struct Step {
        std::vector<std::uint8_t> bytes;
        bool fail = false;
    };
    mutable std::mutex mutex_;
    std::deque<Step> script_;
    bool fail_always_ = false;
    int fills_ = 0;
    std::uint32_t counter_ = 1;
};

// A monotonic clock that stands still until a test advances it.
class ManualClock {
public:
    std::chrono::steady_clock::time_point now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void advance(std::chrono::steady_clock::duration by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    void set(std::chrono::steady_clock::time_point at) {
        std::lock_guard lock(mutex_);
        now_ = at;
    }
    kestrelvane::shell::native::MonotonicClock function() {
        return [this] { return now(); };
    }

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
};

}  // namespace native_test
