/*
 * Exercises the single-instance claim on a named pipe. The first claim on a path becomes the
 * listener and passes each later start to its sink; each later claim hands its arguments and
 * folder over, or is told its message is too long. In-process tests use a fresh identifier each
 * and collect hand-overs in an Inbox: its sink runs on the listener's thread and wakes the test
 * waiting on a condition variable. The last suite starts two real probe processes, with readiness
 * signalled through a named event and the identifier and folder set as environment variables.
 */
#include "os/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "os/second_start_message.hpp"
#include "os/win32/utf16.hpp"
#include "recorded_start.hpp"

namespace os {
namespace {

using namespace std::chrono_literals;

// A fresh identifier per test, so no two tests meet at one pipe.
std::string fresh_identifier() {
    // The process id keeps concurrent test processes apart and the atomic counter keeps calls
    // within one process apart, so two calls in process 4711 end in "4711.1" and "4711.2".
    static std::atomic<int> counter{0};
    return "test.single-instance." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(++counter);
}

// Collects hand-overs from the listener thread.
struct Inbox {
    // Guards starts, which the listener thread appends to while the test thread waits.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<SecondStart> starts;

    // Takes each start at once, on the listener's thread.
    SecondStartSink sink() {
        // Captures this, so the Inbox must outlive the listener; each test declares it before the
        // claim, so the claim is destroyed first.
        return [this](std::shared_ptr<PendingStart> pending) {
            // A start that take() refuses is dropped without being recorded or waking anyone.
            if (!pending->take()) return;
            std::lock_guard lock(mutex);
            starts.push_back(pending->start());
            cv.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        // The predicate counts starts recorded before the wait began, and the ten-second bound
        // turns a lost hand-over into a failure instead of a hang.
        return cv.wait_for(lock, 10s, [&] { return starts.size() >= count; });
    }
};

// False both for an error result and for any other outcome of the claim.
bool is_listener(const support::Result<InstanceClaim>& claim) {
    return claim && std::holds_alternative<std::unique_ptr<InstanceListener>>(*claim);
}
bool handed_over(const support::Result<InstanceClaim>& claim) {
    return claim && std::holds_alternative<HandedOver>(*claim);
}

TEST(InstancePipePath, IsThisUsersPipeInThisSession) {
    auto path = instance_socket_path("com.example.desktop");
    ASSERT_TRUE(path) << path.error().message;
    const std::string name = win32::from_utf16_lossy(path->native());
    DWORD session = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    // The name joins the identifier, the caller's session number and a security identifier
    // beginning "S-1-", so starts in other sessions get other names.
    const std::string prefix = "\\\\.\\pipe\\com.example.desktop." + std::to_string(session) + ".S-1-";
    // rfind from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    // Every start must derive the same name, or a second start would miss the running instance.
    EXPECT_EQ(instance_socket_path("com.example.desktop"), path) << "the same for every start";
}

TEST(InstancePipePath, RefusesIdentifiersThatCannotNameAPipe) {
    // The explicit length 3 keeps the embedded NUL, which a plain literal would cut off.
    for (std::string_view identifier : {std::string_view(""), std::string_view("a\\b"), std::string_view("a/b"),
                                        std::string_view("a\0b", 3)}) {
        EXPECT_FALSE(instance_socket_path(identifier)) << identifier;
    }
}

TEST(SingleInstancePipe, ALaterClaimHandsItsCommandLineToTheListener) {
    auto path = instance_socket_path(fresh_identifier());
    ASSERT_TRUE(path);
    Inbox inbox;
    auto first = claim_single_instance(*path, {{"C:\\app.exe"}, "C:\\"}, inbox.sink());
    ASSERT_TRUE(is_listener(first)) << (first ? "handed over" : first.error().message);

    for (int i = 0; i < 3; ++i) {
        // Includes an empty last argument, which must arrive as its own element.
        SecondStart later{{"C:\\app.exe", "kestrelvane://open/x?n=" + std::to_string(i), "caf\xC3\xA9", ""},
                          "C:\\users\\someone"};
        // A claim that hands over must never call its sink; ADD_FAILURE flags it if it does.
        auto second = claim_single_instance(*path, later, [](std::shared_ptr<PendingStart>) { ADD_FAILURE(); });
        ASSERT_TRUE(handed_over(second)) << (second ? "listening" : second.error().message);
        // Three rounds show the listener keeps serving after each hand-over; round i waits for the
        // (i+1)th start.
        ASSERT_TRUE(inbox.wait_for(static_cast<std::size_t>(i + 1)));
        EXPECT_EQ(inbox.starts[static_cast<std::size_t>(i)], later);
    }
}

TEST(SingleInstancePipe, AMessageLargerThanOneReadArrivesWhole) {
    auto path = instance_socket_path(fresh_identifier());
    ASSERT_TRUE(path);
    Inbox inbox;
    auto first = claim_single_instance(*path, {{"C:\\app.exe"}, "C:\\"}, inbox.sink());
    ASSERT_TRUE(is_listener(first));
    // Over 120000 bytes of arguments, so the listener must keep reading until the message is
    // whole.
    SecondStart later{{"C:\\app.exe", std::string(100000, 'x'), std::string(20000, 'y')}, "C:\\"};
    ASSERT_TRUE(handed_over(claim_single_instance(*path, later, [](std::shared_ptr<PendingStart>) {})));
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.starts[0], later);
}

// The instance answers and moves on to the next start at once: the answer
// still reaches a start that reads it only then.
TEST(SingleInstancePipe, AStartThatReadsItsAnswerLateIsToldItWasTaken) {
    auto path = instance_socket_path(fresh_identifier());
    ASSERT_TRUE(path);
    Inbox inbox;
    auto first = claim_single_instance(*path, {{"C:\\app.exe"}, "C:\\"}, inbox.sink());
    ASSERT_TRUE(is_listener(first));

    // Opens the pipe as a bare client, so the test alone decides when the answer is read.
    const win32::UniqueHandle late(::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(late) << ::GetLastError();
    const std::string message = encode_second_start({{"C:\\app.exe", "kestrelvane://open/late"}, "C:\\"});
    DWORD moved = 0;
    // Sends the request but reads nothing yet, leaving the answer waiting in the pipe.
    ASSERT_TRUE(::WriteFile(late.get(), message.data(), static_cast<DWORD>(message.size()), &moved, nullptr));
    ASSERT_TRUE(inbox.wait_for(1));
    // Served after the late start: the instance has answered that one.
    const SecondStart next{{"C:\\app.exe", "kestrelvane://open/next"}, "C:\\"};
    // Succeeds only if the listener has moved past the late client instead of waiting for it to
    // read.
    auto after = claim_single_instance(*path, next, [](std::shared_ptr<PendingStart>) { ADD_FAILURE(); });
    EXPECT_TRUE(handed_over(after)) << (after ? "not handed over" : after.error().message);

    char answer[16] = {};
    const BOOL read = ::ReadFile(late.get(), answer, sizeof answer, &moved, nullptr);
    EXPECT_TRUE(read) << "the answer was lost: " << ::GetLastError();
    // moved is used only when the read succeeded; a failed read compares an empty string.
    EXPECT_EQ(std::string(answer, read ? moved : 0), "taken");
}

// A start with one link whose message is `size` bytes long.
SecondStart start_of_size(std::size_t size) {
    SecondStart start{{"C:\\app.exe", "kestrelvane://open/"}, "C:\\"};
    // Pads the link by the gap between size and the base encoding, e.g. a 60-byte base and size
    // 100 append 40 'x'; size must not be below the base, or the subtraction wraps.
    start.arguments[1].append(size - encode_second_start(start).size(), 'x');
    return start;
}

// Up to the limit a start is handed over; beyond it the start is told so,
// without a word to the running instance, which the next start reaches.
TEST(SingleInstancePipe, AStartOverTheLimitIsNotHandedOverAndTheInstanceStaysReachable) {
    struct Case {
        std::size_t size;
        bool fits;
    };
    // The exact limit must still be handed over and one byte more refused.
    for (const Case& c : {Case{kMaxSecondStartMessage, true}, Case{kMaxSecondStartMessage + 1, false}}) {
        SCOPED_TRACE(c.size);
        auto path = instance_socket_path(fresh_identifier());
        ASSERT_TRUE(path);
        Inbox inbox;
        auto first = claim_single_instance(*path, {{"C:\\app.exe"}, "C:\\"}, inbox.sink());
        ASSERT_TRUE(is_listener(first));
        const SecondStart start = start_of_size(c.size);
        // Confirms the padding landed on the size exactly, one encoded byte per appended 'x'.
        ASSERT_EQ(encode_second_start(start).size(), c.size);
        auto later = claim_single_instance(*path, start, [](std::shared_ptr<PendingStart>) { ADD_FAILURE(); });
        if (c.fits) {
            EXPECT_TRUE(handed_over(later)) << (later ? "not handed over" : later.error().message);
        } else {
            // get_if gives null for an error or any other outcome, which the next assertion
            // reports.
            const auto* too_long = later ? std::get_if<TooLong>(&*later) : nullptr;
            ASSERT_NE(too_long, nullptr) << (later ? "another outcome" : later.error().message);
            EXPECT_EQ(too_long->message_size, c.size);
            EXPECT_EQ(too_long->limit, kMaxSecondStartMessage);
        }
        const SecondStart next{{"C:\\app.exe", "kestrelvane://open/next"}, "C:\\"};
        auto after = claim_single_instance(*path, next, [](std::shared_ptr<PendingStart>) { ADD_FAILURE(); });
        EXPECT_TRUE(handed_over(after)) << (after ? std::to_string(after->index()) : after.error().message);
        // Two starts arrive when the first fit, one when it was refused; the count shows the
        // refused start never reached the sink.
        ASSERT_TRUE(inbox.wait_for(c.fits ? 2 : 1));
        EXPECT_EQ(inbox.starts.back(), next);
        EXPECT_EQ(inbox.starts.size(), c.fits ? 2u : 1u);
    }
}

// With no instance running the limit does not matter: the start runs.
TEST(SingleInstancePipe, AStartOverTheLimitWithNoInstanceRunsItself) {
    auto path = instance_socket_path(fresh_identifier());
    ASSERT_TRUE(path);
    Inbox inbox;
    // Even an oversized start becomes the listener when nothing serves the path.
    auto first = claim_single_instance(*path, start_of_size(kMaxSecondStartMessage + 1), inbox.sink());
    EXPECT_TRUE(is_listener(first)) << (first ? "not listening" : first.error().message);
}

TEST(SingleInstancePipe, TheNameIsFreeOnceTheListenerIsGone) {
    auto path = instance_socket_path(fresh_identifier());
    ASSERT_TRUE(path);
    {
        // Destroyed at the end of the block, after which the name must be claimable again.
        auto first = claim_single_instance(*path, {{"C:\\app.exe"}, "C:\\"}, [](std::shared_ptr<PendingStart>) {});
        ASSERT_TRUE(is_listener(first));
    }
    Inbox inbox;
    auto again = claim_single_instance(*path, {{"C:\\app.exe"}, "C:\\"}, inbox.sink());
    EXPECT_TRUE(is_listener(again)) << (again ? "handed over" : again.error().message);
}

// Two real processes of the probe program: the first becomes the running
// instance, the second hands its command line and working folder to it.
class TwoProcesses : public kv_win32_test::RecordedStart {
protected:
    void SetUp() override {
        RecordedStart::SetUp();
        const std::wstring ready_name = L"Local\\kv-ready-" + std::to_wstring(::GetCurrentProcessId());
        // Manual reset, initially unsignalled: once signalled it stays set for the wait below.
        ready_.reset(::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()));
        ASSERT_TRUE(ready_);
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KV_READY_EVENT", ready_name.c_str()));
        auto identifier = win32::to_utf16(fresh_identifier());
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KV_PROBE_IDENTIFIER", identifier->c_str()));
    }
    void TearDown() override {
        // Also clears KV_PROBE_CWD, which the test sets, so no value leaks into later tests.
        for (const wchar_t* name : {L"KV_READY_EVENT", L"KV_PROBE_IDENTIFIER", L"KV_PROBE_CWD"})
            ::SetEnvironmentVariableW(name, nullptr);
        RecordedStart::TearDown();
    }

    static std::filesystem::path probe() { return kv_win32_test::helper_program(L"kv_win32_instance_probe.exe"); }

    win32::UniqueHandle ready_;
};

TEST_F(TwoProcesses, TheSecondStartHandsItsArgumentsAndFolderOver) {
    auto first = win32::start_process(probe(), {"first"});
    ASSERT_TRUE(first) << first.error().message;
    // The second probe starts only after the first signals, so it cannot claim the pipe itself.
    ASSERT_EQ(::WaitForSingleObject(ready_.get(), static_cast<DWORD>(kv_win32_test::kChildLimit.count())),
              WAIT_OBJECT_0)
        << "the first start did not become the running instance";

    // A space and a non-ASCII character in the folder name check that the folder survives quoting
    // and conversion.
    const auto folder = std::filesystem::temp_directory_path() / L"kv-second-start \u00E9";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KV_PROBE_CWD", folder.c_str()));
    // A link, an argument with a space, one ending in a backslash and an empty one each stress a
    // different command-line quoting rule.
    const std::vector<std::string> arguments = {"kestrelvane://open/chat?cid=1", "two words", "trailing\\", ""};
    auto second = win32::start_process(probe(), arguments);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(kv_win32_test::wait_for_exit(*second), 10u) << "the second start handed over and ended";

    auto record = wait_for_record();
    ASSERT_TRUE(record);
    std::vector<std::string> expected = arguments;
    // The recorded arguments begin with the program path.
    expected.insert(expected.begin(), probe().string());
    EXPECT_EQ(record->args, expected);
    EXPECT_EQ(record->cwd, win32::from_utf16_lossy(folder.native()));
    EXPECT_EQ(kv_win32_test::wait_for_exit(*first), 0u);
    std::filesystem::remove(folder);
}

}  // namespace
}  // namespace os
