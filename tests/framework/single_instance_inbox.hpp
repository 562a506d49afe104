#pragma once

// What the single-instance tests share: a rendezvous, the hand-overs a
// listener received, and what a claim came to.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "os/second_start_message.hpp"
#include "os/single_instance.hpp"
#include "testing/tls/test_pki.hpp"

namespace os {

// Failures show a hand-over as the message that carries it.
inline void PrintTo(const SecondStart& start, std::ostream* out) { *out << encode_second_start(start); }

}  // namespace os

namespace fwtest {

// A rendezvous link in a private folder of its own.
struct Rendezvous {
    testing_tls::TempDir dir;
    std::filesystem::path link = dir.path() / "app.sock";
};

// Collects hand-overs from the listener thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<os::SecondStart> starts;

    // Takes each start at once, on the listener's thread.
    os::SecondStartSink sink() {
        return [this](std::shared_ptr<os::PendingStart> pending) {
            if (!pending->take()) return;
            std::lock_guard lock(mutex);
            starts.push_back(pending->start());
            cv.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return starts.size() >= count; });
    }
    std::vector<os::SecondStart> received() {
        std::lock_guard lock(mutex);
        return starts;
    }
};

// For a claim that must hand over: a start reaching it is a fault.
inline os::SecondStartSink no_start() {
    return [](std::shared_ptr<os::PendingStart>) { ADD_FAILURE() << "a start reached a claim that handed over"; };
}

inline bool listens(const support::Result<os::InstanceClaim>& claim) {
    return claim && std::holds_alternative<std::unique_ptr<os::InstanceListener>>(*claim);
}

inline bool handed_over(const support::Result<os::InstanceClaim>& claim) {
    return claim && std::holds_alternative<os::HandedOver>(*claim);
}

inline bool not_answered(const support::Result<os::InstanceClaim>& claim) {
    return claim && std::holds_alternative<os::NotAnswered>(*claim);
}

// What a claim came to, for failure messages.
inline std::string shown(const support::Result<os::InstanceClaim>& claim) {
    if (!claim) return claim.error().message;
    if (handed_over(claim)) return "handed over";
    if (listens(claim)) return "listens";
    if (const auto* too_long = std::get_if<os::TooLong>(&*claim)) {
        return "too long: " + std::to_string(too_long->message_size) + " of " + std::to_string(too_long->limit);
    }
    return "not answered";
}

}  // namespace fwtest
