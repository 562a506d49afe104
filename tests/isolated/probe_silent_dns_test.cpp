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
#include <string>
#include <thread>
#include <vector>

#include "shell/window/probe.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using namespace std::chrono_literals;

// A scratch folder with system files bound over the real ones, for this mount
// namespace only; both undone at the end, so the test can run again in the
// same process.
class BoundFiles {
public:
    BoundFiles() {
        char scratch_template[] = "/tmp/kv-silent-dns-XXXXXX";
        if (::mkdtemp(scratch_template) != nullptr) scratch_ = scratch_template;
    }
    ~BoundFiles() {
        for (auto target = bound_.rbegin(); target != bound_.rend(); ++target) ::umount2(target->c_str(), MNT_DETACH);
        if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
    }
    BoundFiles(const BoundFiles&) = delete;
    BoundFiles& operator=(const BoundFiles&) = delete;

    // Empty when it worked, else why not.
    std::string bind(const char* target, const std::string& content) {
        if (scratch_.empty()) return "no scratch folder";
        const auto source = scratch_ / std::filesystem::path(target).filename();
        std::ofstream(source) << content;
        if (::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
            return std::string("cannot bind over ") + target + ": " + std::strerror(errno) +
                   " (the test runs inside unshare --user --map-root-user --net --mount)";
        }
        bound_.emplace_back(target);
        return {};
    }

private:
    std::filesystem::path scratch_;
    std::vector<std::string> bound_;
};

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
    BoundFiles files;
    // The C library's own patience: 10 s a try, two tries.
    ASSERT_EQ(files.bind("/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:10 attempts:2\n"), "");
    ASSERT_EQ(files.bind("/etc/hosts", "127.0.0.1 localhost\n"), "");
    ASSERT_EQ(files.bind("/etc/nsswitch.conf", "hosts: files dns\n"), "");
    SilentNameServer server;
    ASSERT_TRUE(server.bound()) << std::strerror(errno);

    auto origin = support::url::parse("https://app.silent-name-server.test");
    ASSERT_TRUE(origin.has_value());
    const auto start = std::chrono::steady_clock::now();
    const bool reachable = window::probe_app_origin({*origin, {}});
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(reachable);
    EXPECT_GT(server.queries(), 0) << "the name was never asked for";
    // Whatever waits for the resolver takes its 20 s. Ending in half that
    // tells the two apart, with room for a machine that holds this process
    // back for seconds while it runs other tests.
    EXPECT_LT(elapsed, 10s);
    // The time-out is what ended it, not a failure of its own.
    EXPECT_GE(elapsed, window::PROBE_TIMEOUT - 100ms);
}

}  // namespace
