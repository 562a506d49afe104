#pragma once

// One running instance per user and application: a later start hands its
// command line and working folder to the running one and ends once that one
// has taken them. Every wait of a start is bounded.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "support/error.hpp"

namespace os {

struct SecondStart {
    std::vector<std::string> arguments;  // program path first
    std::string working_directory;

    friend bool operator==(const SecondStart&, const SecondStart&) = default;
};

// A later start handed to the running instance, until its app takes it or
// the listener drops it (its bound passed, the start gave up waiting, or the
// instance began to end): exactly one of the two happens, and only a start
// that was taken is told so. Shared by the listener's thread and the app's.
class PendingStart {
public:
    // `start_waits`: whether the later start still waits for the answer;
    // asked only while the start is neither taken nor dropped.
    PendingStart(SecondStart start, std::function<bool()> start_waits);

    const SecondStart& start() const { return start_; }

    // The app's side: true for the one caller that takes the start while it
    // waits; false once it was dropped or its start gave up.
    bool take();
    // The listener's side: waits at most `bound` for the start to be taken,
    // then drops it unless it was. Whether it was taken.
    bool wait_taken(std::chrono::milliseconds bound);
    // Drops the start unless it was taken, and ends `wait_taken`.
    void drop();

private:
    enum class State { Waiting, Taken, Dropped };

    SecondStart start_;
    std::function<bool()> start_waits_;
    std::mutex mutex_;
    std::condition_variable decided_;
    State state_ = State::Waiting;
};

// Receives each later start on the listener's thread; the start is answered
// once it was taken or dropped.
using SecondStartSink = std::function<void(std::shared_ptr<PendingStart>)>;

// Held by the running instance; receives later starts until destroyed.
class InstanceListener {
public:
    virtual ~InstanceListener() = default;

    // From now on takes no later start: leaves the rendezvous, so that later
    // starts become the running instance, drops the start in hand and
    // refuses those that come. Any thread; never waits for the listener.
    virtual void stop_taking() = 0;
};

// The hand-off went to a running instance, which took it: this process should end.
struct HandedOver {};
// An instance runs but did not take the hand-off in time (stopped, busy or
// of a version that does not answer): this process should say so and end,
// rather than run beside it.
struct NotAnswered {};

// An instance runs, but the start's message is longer than it reads: nothing
// was sent to it, and this process should say so and end.
struct TooLong {
    std::size_t message_size;
    std::size_t limit;
};

using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver, NotAnswered, TooLong>;

// How long starts wait for each other.
struct HandOverBounds {
    // A later start, for the start lock and the whole hand-over together.
    std::chrono::milliseconds start{5000};
    // The running instance, for its app to take a start; shorter than
    // `start`, so that the answer reaches a start that still waits.
    std::chrono::milliseconds take{3000};
};

// Becomes the running instance (listening at what `socket_path` names;
// `on_second_start` runs on the listener's thread), or hands `own` to the
// instance already listening there. Only peers of the same user are heard,
// and spoken to.
support::Result<InstanceClaim> claim_single_instance(const std::filesystem::path& socket_path, const SecondStart& own,
                                                     SecondStartSink on_second_start, HandOverBounds bounds = {});

// Where the starts of this user meet, whatever their environment. On Linux
// "instance/<identifier>.sock" in the application's data folder: a link to
// the running instance's socket, which lives in a private folder of its own
// in the temporary folder. Fails when the identifier cannot name a file or
// the data folder is unknown or cannot be made.
support::Result<std::filesystem::path> instance_socket_path(std::string_view identifier);

}  // namespace os
