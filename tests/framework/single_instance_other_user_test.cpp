// Another local user against the single instance: what they plant in the
// shared temporary folder neither keeps the user's starts apart nor leads
// them to a socket of theirs, and their processes cannot hand anything over.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "os/second_start_message.hpp"
#include "os/single_instance.hpp"
#include "other_user.hpp"
#include "single_instance_inbox.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using fwtest::handed_over;
using fwtest::Inbox;
using fwtest::listens;

constexpr const char* kCannotSwitch = "this process cannot change its user id (the test needs root)";

// A listening socket at `path` that anyone may connect to; -1 when none.
int listen_at(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.native().size() >= sizeof(address.sun_path)) return -1;
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0 ||
        ::chmod(path.c_str(), 0777) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends everything, then reads until the peer closes. False when the peer
// could not be reached.
bool connect_and_send(const fs::path& path, const std::string& message) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char buffer[256];
    while (::read(fd, buffer, sizeof(buffer)) > 0) {
    }
    ::close(fd);
    return true;
}

enum class Planted { Folder, File, Link };

std::string name_of(Planted planted) {
    switch (planted) {
        case Planted::Folder: return "FolderWithASocket";
        case Planted::File: return "File";
        case Planted::Link: return "LinkToAFolderWithASocket";
    }
    return "Unknown";
}

void PrintTo(Planted planted, std::ostream* out) { *out << name_of(planted); }

// A process of another user that plants something at each name in the
// temporary folder: a folder holding a listening socket, a file, or a link
// to a folder of theirs holding a listening socket. It counts the bytes that
// reach its sockets until it is told to stop.
class Squatter {
public:
    Squatter(Planted what, std::vector<fs::path> names) {
        if (::pipe(to_parent_) != 0 || ::pipe(stop_) != 0) return;
        process_.emplace([&] {
            ::close(to_parent_[0]);
            ::close(stop_[1]);
            return plant_and_listen(what, names, to_parent_[1], stop_[0]);
        });
        ::close(to_parent_[1]);
        ::close(stop_[0]);
    }
    ~Squatter() {
        ::close(to_parent_[0]);
        ::close(stop_[1]);
    }

    bool switched() const { return process_ && process_->switched(); }
    // Once everything is planted.
    bool ready() {
        char ready = 0;
        return ::read(to_parent_[0], &ready, 1) == 1 && ready == 'r';
    }
    // Bytes that reached the planted sockets; nothing when the count was lost.
    std::optional<std::uint64_t> stop() {
        ::close(stop_[1]);
        stop_[1] = -1;
        std::uint64_t received = 0;
        const bool told = ::read(to_parent_[0], &received, sizeof(received)) == sizeof(received);
        if (process_->wait() != 0 || !told) return std::nullopt;
        return received;
    }

private:
    static int plant_and_listen(Planted what, const std::vector<fs::path>& names, int report, int stop) {
        std::vector<pollfd> waiting{{stop, POLLIN, 0}};
        for (const auto& name : names) {
            fs::path folder = what == Planted::Link ? fs::path(name.string() + "-target") : name;
            if (what == Planted::File) {
                int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0 || ::write(fd, "x", 1) != 1) return 2;
                ::close(fd);
                continue;
            }
            if (::mkdir(folder.c_str(), 0755) != 0) return 2;
            int listening = listen_at(folder / "socket");
            if (listening < 0) return 2;
            waiting.push_back({listening, POLLIN, 0});
            if (what == Planted::Link && ::symlink(folder.c_str(), name.c_str()) != 0) return 2;
        }
        if (::write(report, "r", 1) != 1) return 2;
        std::uint64_t received = 0;
        while (::poll(waiting.data(), waiting.size(), -1) > 0) {
            if (waiting[0].revents != 0) break;
            for (std::size_t i = 1; i < waiting.size(); ++i) {
                if ((waiting[i].revents & POLLIN) == 0) continue;
                int peer = ::accept(waiting[i].fd, nullptr, nullptr);
                char buffer[256];
                for (ssize_t got; peer >= 0 && (got = ::read(peer, buffer, sizeof(buffer))) > 0;) received += got;
                if (peer >= 0) ::close(peer);
            }
        }
        return ::write(report, &received, sizeof(received)) == sizeof(received) ? 0 : 2;
    }

    int to_parent_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    std::optional<fwtest::OtherUserProcess> process_;
};

// The user's folders, with a temporary folder every user may write to, as /tmp.
struct SharedMachine {
    testing_tls::TempDir root;
    fs::path temporary = root.path() / "tmp";
    fs::path data = root.path() / "data";
    SharedMachine() {
        fs::permissions(root.path(), fs::perms(0755));
        fs::create_directory(temporary);
        fs::permissions(temporary, fs::perms(01777));
        fs::create_directory(data);
        fs::permissions(data, fs::perms::owner_all);
    }
};

class PlantedByAnotherUser : public testing::TestWithParam<Planted> {};

// An instance that ended without removing its link, whose folder's name
// another user then took; and the folder name the socket once had there.
TEST_P(PlantedByAnotherUser, NeitherDisablesNorRedirectsTheHandOver) {
    SharedMachine machine;
    testing_env::ScopedEnv data_home("XDG_DATA_HOME", machine.data.string());
    testing_env::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    testing_env::ScopedEnv tmpdir("TMPDIR", machine.temporary.string());
    const std::string identifier = "test.single-instance.planted";
    const fs::path predictable = machine.temporary / (identifier + "-" + std::to_string(::geteuid()));
    const fs::path taken = machine.temporary / (identifier + "-Ab3dE9");

    Squatter squatter(GetParam(), {predictable, taken});
    if (!squatter.switched()) GTEST_SKIP() << kCannotSwitch;
    ASSERT_TRUE(squatter.ready());

    auto link = os::instance_socket_path(identifier);
    ASSERT_TRUE(link.has_value()) << link.error().message;
    fs::create_directory(link->parent_path());
    fs::permissions(link->parent_path(), fs::perms::owner_all);
    fs::create_symlink(taken / "socket", *link);

    Inbox inbox;
    auto first = os::claim_single_instance(*link, {{"/bin/app"}, "/"}, inbox.sink());
    ASSERT_TRUE(listens(first)) << (first ? "handed over" : first.error().message);
    const fs::path socket = fs::read_symlink(*link);
    EXPECT_NE(socket.parent_path(), taken);
    EXPECT_NE(socket.parent_path(), predictable);

    os::SecondStart later{{"/bin/app", "app://open/x"}, "/"};
    auto second = os::claim_single_instance(*link, later, fwtest::no_start());
    ASSERT_TRUE(handed_over(second)) << (second ? "listens" : second.error().message);
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.received(), std::vector{later});
    EXPECT_EQ(squatter.stop(), std::optional<std::uint64_t>(0)) << "bytes that reached the other user's sockets";
    // What the other user planted is theirs: it stays.
    EXPECT_TRUE(fs::exists(fs::symlink_status(taken)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedByAnotherUser, testing::Values(Planted::Folder, Planted::File, Planted::Link),
                         [](const testing::TestParamInfo<Planted>& info) { return name_of(info.param); });

TEST(SingleInstanceOtherUser, AProcessOfAnotherUserCannotHandALinkOver) {
    SharedMachine machine;
    testing_env::ScopedEnv data_home("XDG_DATA_HOME", machine.data.string());
    testing_env::ScopedEnv tmpdir("TMPDIR", machine.temporary.string());
    auto link = os::instance_socket_path("test.single-instance.other-user");
    ASSERT_TRUE(link.has_value()) << link.error().message;
    Inbox inbox;
    auto first = os::claim_single_instance(*link, {{"/bin/app"}, "/"}, inbox.sink());
    ASSERT_TRUE(listens(first)) << (first ? "handed over" : first.error().message);

    // With the way to the socket opened up, its peer check alone turns the
    // other user away.
    const fs::path socket = fs::read_symlink(*link);
    fs::permissions(socket.parent_path(), fs::perms(0755));
    fs::permissions(socket, fs::perms::all);
    const std::string theirs = os::encode_second_start({{"/bin/app", "app://open/theirs"}, "/"});
    fwtest::OtherUserProcess other([&] { return connect_and_send(socket, theirs) ? 0 : 3; });
    if (!other.switched()) GTEST_SKIP() << kCannotSwitch;
    // It ends once the listener has closed its connection, so what it sent
    // has been taken or refused by then.
    ASSERT_EQ(other.wait(), 0) << "the other user's process did not reach the socket";

    os::SecondStart mine{{"/bin/app", "app://open/mine"}, "/"};
    auto second = os::claim_single_instance(*link, mine, fwtest::no_start());
    ASSERT_TRUE(handed_over(second)) << (second ? "listens" : second.error().message);
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.received(), std::vector{mine});
}

}  // namespace
