// The reachability probe keeps its 4-second bound when the name server never
// answers. This process has namespaces of its own: its resolver is pointed at
// a server on loopback that reads every query and answers none.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/window/probe.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using namespace std::chrono_literals;

// Replaces a system file for this mount namespace only.
void bind_file(const std::filesystem::path& scratch, const char* target, const std::string& content) {
    const auto source = scratch / std::filesystem::path(target).filename();
    std::ofstream(source) << content;
    ASSERT_EQ(::mount(source.c_str(), target, nullptr, MS_BIND, nullptr), 0)
        << "cannot bind over " << target << ": " << std::strerror(errno)
        << " (the test runs inside unshare --user --map-root-user --net --mount)";
}

// UDP on 127.0.0.1:53: counts queries, answers none.
class SilentNameServer {
public:
    SilentNameServer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::pipe2(stop_, O_CLOEXEC) == 0;
        if (bound_) thread_ = std::thread([this] { serve(); });
    }
    ~SilentNameServer() {
        if (thread_.joinable()) {
            (void)::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {fd_, stop_[0], stop_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }

    bool bound() const { return bound_; }
    int queries() const { return queries_.load(); }

private:
    void serve() {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        char packet[1500];
        while (::poll(fds, 2, -1) >= 0 && !(fds[1].revents & POLLIN)) {
            if ((fds[0].revents & POLLIN) && ::recv(fd_, packet, sizeof packet, 0) > 0) ++queries_;
        }
    }

    int fd_ = -1;
    int stop_[2] = {-1, -1};
    bool bound_ = false;
    std::atomic<int> queries_{0};
    std::thread thread_;
};

TEST(ProbeWithASilentNameServer, AnswersUnreachableWithinItsBound) {
    char scratch_template[] = "/tmp/kv-silent-dns-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch_template), nullptr);
    const std::filesystem::path scratch(scratch_template);
    // The C library's own patience: 5 s a try, two tries.
    bind_file(scratch, "/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
    bind_file(scratch, "/etc/hosts", "127.0.0.1 localhost\n");
    bind_file(scratch, "/etc/nsswitch.conf", "hosts: files dns\n");
    SilentNameServer server;
    ASSERT_TRUE(server.bound()) << std::strerror(errno);

    auto origin = support::url::parse("https://app.silent-name-server.test");
    ASSERT_TRUE(origin.has_value());
    const auto start = std::chrono::steady_clock::now();
    const bool reachable = window::probe_app_origin({*origin, {}});
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(reachable);
    EXPECT_GT(server.queries(), 0) << "the name was never asked for";
    EXPECT_LE(elapsed, window::PROBE_TIMEOUT + 200ms);
    // The time-out is what ended it, not a failure of its own.
    EXPECT_GE(elapsed, window::PROBE_TIMEOUT - 100ms);
    std::filesystem::remove_all(scratch);
}

}  // namespace
