// The hand-over between starts on real sockets: a later start ends within
// its bound whatever the running instance does, is told it was handed over
// only once the instance's app has taken it, and runs itself when the
// instance has begun to end.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "os/linux/unique_fd.hpp"
#include "os/single_instance.hpp"
#include "single_instance_inbox.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fwtest::handed_over;
using fwtest::listens;
using fwtest::not_answered;
using fwtest::shown;
using fwtest::Rendezvous;

const os::SecondStart kFirst{{"/bin/app"}, "/"};
const os::SecondStart kLater{{"/bin/app", "app://open/x"}, "/home/user"};

// Keeps the starts it receives; takes them only when told to.
class Held {
public:
    // The first `block_first` start keeps the listener's thread until release().
    explicit Held(bool block_first = false) : blocking_(block_first) {}

    os::SecondStartSink sink() {
        return [this](std::shared_ptr<os::PendingStart> pending) {
            std::unique_lock lock(mutex_);
            starts_.push_back(pending);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !blocking_; });
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return starts_.size() >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        blocking_ = false;
        changed_.notify_all();
    }
    std::shared_ptr<os::PendingStart> at(std::size_t index) {
        std::lock_guard lock(mutex_);
        return starts_.at(index);
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return starts_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<os::PendingStart>> starts_;
    bool blocking_;
};

// A later start on a thread of its own.
class LaterStart {
public:
    LaterStart(const fs::path& link, os::HandOverBounds bounds, os::SecondStartSink sink = fwtest::no_start()) {
        thread_ = std::thread([this, link, bounds, sink = std::move(sink)] {
            const auto began = Clock::now();
            result_ = os::claim_single_instance(link, kLater, sink, bounds);
            took_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
            done_ = true;
        });
    }
    ~LaterStart() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_; }
    const support::Result<os::InstanceClaim>& result() {
        thread_.join();
        return result_;
    }
    std::chrono::milliseconds took() const { return took_; }

private:
    support::Result<os::InstanceClaim> result_ = support::fail("not claimed");
    std::chrono::milliseconds took_{};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(HandOver, TheStartEndsOnlyOnceTheAppHasTakenIt) {
    Rendezvous rendezvous;
    Held held;
    auto first = os::claim_single_instance(rendezvous.link, kFirst, held.sink());
    ASSERT_TRUE(listens(first)) << shown(first);

    LaterStart later(rendezvous.link, {});
    ASSERT_TRUE(held.wait_for(1));
    // Received, not yet taken: the start still waits for its answer.
    EXPECT_FALSE(later.done());
    EXPECT_EQ(held.at(0)->start(), kLater);
    EXPECT_TRUE(held.at(0)->take());
    EXPECT_FALSE(held.at(0)->take()) << "taken twice";
    EXPECT_TRUE(handed_over(later.result())) << shown(later.result());
}

TEST(HandOver, AStartTheAppDoesNotTakeInTimeIsNotAnsweredAndNeverTakenAfter) {
    Rendezvous rendezvous;
    Held held;
    auto first = os::claim_single_instance(rendezvous.link, kFirst, held.sink(), {.start = 5000ms, .take = 300ms});
    ASSERT_TRUE(listens(first)) << shown(first);

    LaterStart later(rendezvous.link, {.start = 3000ms, .take = 3000ms});
    EXPECT_TRUE(not_answered(later.result())) << shown(later.result());
    EXPECT_LT(later.took(), 3000ms) << "the instance's own bound ends the wait";
    ASSERT_EQ(held.count(), 1u);
    EXPECT_FALSE(held.at(0)->take());
}

// As with a stopped instance: the starts queued while it did not answer give
// up, and once it answers again they are dropped; the next start is taken.
TEST(HandOver, StartsThatGaveUpAreNotActedOnWhenTheInstanceAnswersAgain) {
    Rendezvous rendezvous;
    Held held(/*block_first=*/true);
    auto first = os::claim_single_instance(rendezvous.link, kFirst, held.sink(), {.start = 5000ms, .take = 5000ms});
    ASSERT_TRUE(listens(first)) << shown(first);

    constexpr os::HandOverBounds kImpatient{.start = 400ms, .take = 400ms};
    for (int start = 0; start < 3; ++start) {
        LaterStart later(rendezvous.link, kImpatient);
        EXPECT_TRUE(not_answered(later.result())) << start << ": " << shown(later.result());
        EXPECT_LT(later.took(), 2000ms) << start;
    }
    ASSERT_EQ(held.count(), 1u) << "the listener is held in the first start";
    held.release();
    EXPECT_FALSE(held.at(0)->take()) << "its start has given up";

    LaterStart next(rendezvous.link, {});
    ASSERT_TRUE(held.wait_for(2));
    EXPECT_TRUE(held.at(1)->take());
    EXPECT_TRUE(handed_over(next.result())) << shown(next.result());
    EXPECT_EQ(held.count(), 2u) << "a start that had given up reached the app";
}

// An instance that has begun to end refuses the start in hand, which then
// becomes the running instance.
TEST(HandOver, AnInstanceThatStoppedTakingRefusesAndTheStartRunsInstead) {
    Rendezvous rendezvous;
    Held held;
    auto first = os::claim_single_instance(rendezvous.link, kFirst, held.sink());
    ASSERT_TRUE(listens(first)) << shown(first);
    auto& listener = std::get<std::unique_ptr<os::InstanceListener>>(*first);
    const fs::path first_socket = fs::read_symlink(rendezvous.link);

    fwtest::Inbox inbox;
    LaterStart in_hand(rendezvous.link, {}, inbox.sink());
    ASSERT_TRUE(held.wait_for(1));
    listener->stop_taking();
    EXPECT_FALSE(held.at(0)->take());
    const auto& claim = in_hand.result();
    ASSERT_TRUE(listens(claim)) << shown(claim);
    EXPECT_NE(fs::read_symlink(rendezvous.link), first_socket);
    EXPECT_LT(in_hand.took(), 3000ms);

    // The ending instance goes and leaves the new one's link alone.
    listener.reset();
    ASSERT_TRUE(fs::is_symlink(rendezvous.link));
    auto next = os::claim_single_instance(rendezvous.link, kLater, fwtest::no_start());
    EXPECT_TRUE(handed_over(next)) << shown(next);
    EXPECT_TRUE(inbox.wait_for(1));
}

TEST(HandOver, AnInstanceThatStoppedTakingWithdrawsItsLink) {
    Rendezvous rendezvous;
    auto first = os::claim_single_instance(rendezvous.link, kFirst, fwtest::no_start());
    ASSERT_TRUE(listens(first)) << shown(first);
    std::get<std::unique_ptr<os::InstanceListener>>(*first)->stop_taking();
    EXPECT_FALSE(fs::exists(fs::symlink_status(rendezvous.link)));
    fwtest::Inbox inbox;
    auto later = os::claim_single_instance(rendezvous.link, kLater, inbox.sink());
    EXPECT_TRUE(listens(later)) << shown(later);
}

TEST(HandOver, AStartLockHeldByAStuckStartEndsTheStartWithinItsBound) {
    Rendezvous rendezvous;
    auto first = os::claim_single_instance(rendezvous.link, kFirst, fwtest::no_start());
    ASSERT_TRUE(listens(first)) << shown(first);
    os::UniqueFd lock(::open((rendezvous.link.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(lock);
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

    const auto began = Clock::now();
    auto later = os::claim_single_instance(rendezvous.link, kLater, fwtest::no_start(), {.start = 400ms, .take = 200ms});
    EXPECT_TRUE(not_answered(later)) << shown(later);
    EXPECT_LT(Clock::now() - began, 2000ms);
}

// What stands at the link's place: a socket of this test's own. It gives
// each start that speaks the next of its answers, in turn.
class FakeInstance {
public:
    // Reset: closes with the start's message unread, and keeps listening.
    enum class Answer { QueueOnly, CloseWithoutAnswer, Refuse, Garbage, Reset, Take };

    FakeInstance(const fs::path& link, Answer answer, int backlog = 4)
        : FakeInstance(link, std::vector{answer}, backlog) {}
    FakeInstance(const fs::path& link, std::vector<Answer> answers, int backlog = 4) {
        const fs::path socket = dir_.path() / "socket";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        listen_fd_ = os::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(::bind(listen_fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listen_fd_.get(), backlog), 0);
        fs::create_symlink(socket, link);
        if (answers == std::vector{Answer::QueueOnly}) return;
        thread_ = std::thread([this, answers] {
            for (Answer answer : answers) serve(answer);
        });
    }
    ~FakeInstance() {
        if (thread_.joinable()) thread_.join();
    }

    // Whether a connection waits in the queue.
    bool queued() const {
        pollfd waiting{listen_fd_.get(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }
    // Fills the queue; true once it is full.
    bool fill() {
        for (int i = 0; i < 64; ++i) {
            os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, (dir_.path() / "socket").c_str());
            if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return errno == EAGAIN;
            queued_.push_back(std::move(fd));
        }
        return false;
    }
    void close() { listen_fd_.reset(); }

private:
    void serve(Answer answer) {
        while (true) {
            pollfd waiting{listen_fd_.get(), POLLIN, 0};
            if (::poll(&waiting, 1, 10'000) <= 0) return;
            os::UniqueFd peer(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            char buffer[4096];
            // Nothing sent: a start that only asked whether anyone listens.
            if (::recv(peer.get(), buffer, 1, 0) <= 0) continue;
            if (answer == Answer::Reset) return;
            while (::recv(peer.get(), buffer, sizeof buffer, 0) > 0) {
            }
            const std::string_view text = answer == Answer::Refuse    ? "refused"
                                          : answer == Answer::Garbage ? "taken?"
                                          : answer == Answer::Take    ? "taken"
                                                                      : "";
            (void)::send(peer.get(), text.data(), text.size(), MSG_NOSIGNAL);
            return;
        }
    }

    testing_tls::TempDir dir_;
    os::UniqueFd listen_fd_;
    std::vector<os::UniqueFd> queued_;
    std::thread thread_;
};

TEST(HandOver, AFullQueueEndsTheStartWithinItsBound) {
    Rendezvous rendezvous;
    FakeInstance instance(rendezvous.link, FakeInstance::Answer::QueueOnly, 0);
    ASSERT_TRUE(instance.fill());
    const auto began = Clock::now();
    auto later = os::claim_single_instance(rendezvous.link, kLater, fwtest::no_start(), {.start = 400ms, .take = 200ms});
    const auto took = Clock::now() - began;
    EXPECT_TRUE(not_answered(later)) << shown(later);
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 2000ms);
}

TEST(HandOver, AStartQueuedAtAnInstanceThatClosesRunsInstead) {
    Rendezvous rendezvous;
    FakeInstance instance(rendezvous.link, FakeInstance::Answer::QueueOnly);
    fwtest::Inbox inbox;
    LaterStart later(rendezvous.link, {}, inbox.sink());
    const auto deadline = Clock::now() + 10s;
    while (!instance.queued() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(instance.queued());
    instance.close();
    EXPECT_TRUE(listens(later.result())) << shown(later.result());
}

// A reset is not the instance's end when it still listens (one that stops
// reading at its limit, say): the start is not answered, the instance keeps
// its link, and the next start reaches it.
TEST(HandOver, AStartResetByAnInstanceThatStillListensLeavesItRunning) {
    Rendezvous rendezvous;
    FakeInstance instance(rendezvous.link, {FakeInstance::Answer::Reset, FakeInstance::Answer::Take});
    const fs::path socket = fs::read_symlink(rendezvous.link);
    constexpr os::HandOverBounds kBounds{.start = 3000ms, .take = 1000ms};

    auto reset = os::claim_single_instance(rendezvous.link, kLater, fwtest::no_start(), kBounds);
    EXPECT_TRUE(not_answered(reset)) << shown(reset);
    EXPECT_EQ(fs::read_symlink(rendezvous.link), socket);
    EXPECT_TRUE(fs::is_socket(socket)) << "the running instance's socket was removed";

    auto next = os::claim_single_instance(rendezvous.link, kLater, fwtest::no_start(), kBounds);
    EXPECT_TRUE(handed_over(next)) << shown(next);
}

// What each answer of the instance makes of the start. An instance that
// reads the start and closes without a word (as one of an earlier version
// does) is not taken at its word: the start says nobody answered.
TEST(HandOver, TheInstancesAnswerDecides) {
    struct Case {
        const char* name;
        FakeInstance::Answer answer;
        bool runs;  // becomes the running instance; otherwise not answered
    };
    for (const Case& c : {Case{"close without an answer", FakeInstance::Answer::CloseWithoutAnswer, false},
                          Case{"another answer", FakeInstance::Answer::Garbage, false},
                          Case{"refused", FakeInstance::Answer::Refuse, true}}) {
        Rendezvous rendezvous;
        FakeInstance instance(rendezvous.link, c.answer);
        fwtest::Inbox inbox;
        auto later = os::claim_single_instance(rendezvous.link, kLater, inbox.sink(), {.start = 3000ms, .take = 1000ms});
        EXPECT_EQ(listens(later), c.runs) << c.name << ": " << shown(later);
        EXPECT_EQ(not_answered(later), !c.runs) << c.name << ": " << shown(later);
    }
}

}  // namespace
