// A start whose message is larger than the running instance reads is told
// so before it sends anything: the running instance keeps its socket, and
// the next start reaches it. With no instance running such a start runs.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "os/second_start_message.hpp"
#include "os/single_instance.hpp"
#include "single_instance_inbox.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using fwtest::handed_over;
using fwtest::Inbox;
using fwtest::listens;
using fwtest::shown;
using fwtest::Rendezvous;

// The instance's read limit; the cases below sit at it and one byte past it, and the expected
// TooLong must report this same value.
constexpr std::size_t kLimit = os::kMaxSecondStartMessage;
const os::SecondStart kRunning{{"/bin/app"}, "/"};
const os::SecondStart kNext{{"/bin/app", "app://open/next"}, "/home/user"};

// What the link names; empty when there is none.
fs::path published(const fs::path& link) {
    // The error_code overload keeps a missing link from throwing and yields an empty path instead.
    std::error_code error;
    return fs::read_symlink(link, error);
}

// A start with `links` links whose message is `size` bytes long.
os::SecondStart start_of_size(std::size_t links, std::size_t size) {
    // Argument zero is the program; each link pushed after it gets a distinct numbered prefix
    // before any padding is added.
    os::SecondStart start{{"/bin/app"}, "/home/user"};
    for (std::size_t i = 0; i < links; ++i) start.arguments.push_back("app://open/" + std::to_string(i) + "/");
    // Size of the message before padding, so the filler is exactly what remains to reach `size`.
    const std::size_t bare = os::encode_second_start(start).size();
    EXPECT_GE(size, bare);
    const std::size_t filler = size - bare;
    for (std::size_t i = 0; i < links; ++i) {
        // Filler is split evenly and the last link also takes the remainder: 1003 bytes over 10
        // links gives 100 each and 103 to the tenth.
        start.arguments[i + 1].append(filler / links + (i + 1 == links ? filler % links : 0), 'x');
    }
    // Confirms each appended byte grew the encoded message by exactly one byte, so `size` is hit
    // precisely.
    EXPECT_EQ(os::encode_second_start(start).size(), size);
    return start;
}

TEST(MessageLimit, AStartOverTheLimitLeavesTheRunningInstanceAndTheNextStartReachesIt) {
    struct Case {
        const char* name;
        std::size_t links;
        std::size_t size;
        bool fits;
    };
    // Each case pairs a size with whether the running instance should take it, so both sides of
    // the limit are probed from many links and from one.
    for (const Case& c : {Case{"nine links of 110 kB", 9, 990'042, true},
                          Case{"ten links of 110 kB", 10, 1'100'042, false},
                          Case{"exactly the limit", 1, kLimit, true},
                          Case{"one byte over the limit", 1, kLimit + 1, false}}) {
        SCOPED_TRACE(c.name);
        Rendezvous rendezvous;
        Inbox inbox;
        auto first = os::claim_single_instance(rendezvous.link, kRunning, inbox.sink());
        ASSERT_TRUE(listens(first)) << shown(first);
        // Recorded so that after the oversized attempt the link can be shown to still name the
        // running instance's socket.
        const fs::path socket = published(rendezvous.link);

        const os::SecondStart start = start_of_size(c.links, c.size);
        {
            // The enclosing scope ends this claim before the link and the next start are checked.
            auto later = os::claim_single_instance(rendezvous.link, start, fwtest::no_start());
            if (c.fits) {
                EXPECT_TRUE(handed_over(later)) << shown(later);
            } else {
                // Only a successful claim is inspected; a failed one leaves the pointer null, so
                // the check below fails and prints the error.
                const auto* too_long = later ? std::get_if<os::TooLong>(&*later) : nullptr;
                EXPECT_NE(too_long, nullptr) << shown(later);
                if (too_long) {
                    EXPECT_EQ(too_long->message_size, c.size);
                    EXPECT_EQ(too_long->limit, kLimit);
                }
            }
        }
        EXPECT_EQ(published(rendezvous.link), socket) << "the running instance was displaced";

        auto next = os::claim_single_instance(rendezvous.link, kNext, fwtest::no_start());
        EXPECT_TRUE(handed_over(next)) << shown(next);
        // A start that fit arrived before kNext, so two are awaited; one that did not was never
        // delivered.
        EXPECT_TRUE(inbox.wait_for(c.fits ? 2 : 1));
        const std::vector<os::SecondStart> expected =
            c.fits ? std::vector<os::SecondStart>{start, kNext} : std::vector<os::SecondStart>{kNext};
        // Vector equality also checks order: the fitting start first, then kNext.
        EXPECT_TRUE(inbox.received() == expected) << inbox.received().size() << " start(s) received";
    }
}

// The limit is the running instance's: a start that finds none runs itself,
// also where an instance that ended left its link behind.
TEST(MessageLimit, AStartOverTheLimitWithNoInstanceRunningRunsItself) {
    const os::SecondStart oversized = start_of_size(10, 1'100'042);
    {
        Rendezvous rendezvous;
        Inbox inbox;
        auto claim = os::claim_single_instance(rendezvous.link, oversized, inbox.sink());
        EXPECT_TRUE(listens(claim)) << "no link: " << shown(claim);
    }
    Rendezvous rendezvous;
    testing_tls::TempDir ended;
    const fs::path stale = ended.path() / "socket";
    {
        // Bound but never listened on and then closed, the socket file stays behind with nobody
        // accepting, as an ended instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    fs::create_symlink(stale, rendezvous.link);
    Inbox inbox;
    auto claim = os::claim_single_instance(rendezvous.link, oversized, inbox.sink());
    EXPECT_TRUE(listens(claim)) << "stale link: " << shown(claim);
    // The claim published a socket of its own rather than reusing the stale one.
    EXPECT_NE(published(rendezvous.link), stale);
}

}  // namespace
