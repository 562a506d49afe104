#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "os/single_instance.hpp"
#include "testing/locations.hpp"

namespace {

using namespace std::chrono_literals;

// A fresh folder standing in for $XDG_RUNTIME_DIR.
struct RuntimeDir {
    std::filesystem::path path;
    RuntimeDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-si-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~RuntimeDir() { std::filesystem::remove_all(path); }
};

// Collects hand-overs from the listener thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<os::SecondStart> starts;

    std::function<void(os::SecondStart)> sink() {
        return [this](os::SecondStart start) {
            std::lock_guard lock(mutex);
            starts.push_back(std::move(start));
            cv.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return starts.size() >= count; });
    }
};

TEST(SingleInstance, ALaterClaimHandsItsCommandLineToTheListener) {
    RuntimeDir dir;
    auto socket = dir.path / "app.sock";
    Inbox inbox;
    auto first = os::claim_single_instance(socket, {{"/bin/app"}, "/"}, inbox.sink());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<os::InstanceListener>>(*first));

    os::SecondStart later{{"/bin/app", "app://open/x", "caf\xc3\xa9"}, "/home/user"};
    auto second = os::claim_single_instance(socket, later, [](os::SecondStart) { ADD_FAILURE(); });
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_TRUE(std::holds_alternative<os::HandedOver>(*second));
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.starts[0], later);
}

TEST(SingleInstance, AStaleSocketFileIsReplaced) {
    RuntimeDir dir;
    auto socket = dir.path / "app.sock";
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);  // left behind, nobody listening
    }
    Inbox inbox;
    auto claim = os::claim_single_instance(socket, {{"/bin/app"}, "/"}, inbox.sink());
    ASSERT_TRUE(claim.has_value()) << claim.error().message;
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<os::InstanceListener>>(*claim));
}

TEST(SingleInstance, TheListenerRemovesItsSocketAndAnotherStartCanListen) {
    RuntimeDir dir;
    auto socket = dir.path / "app.sock";
    Inbox inbox;
    {
        auto claim = os::claim_single_instance(socket, {{"/bin/app"}, "/"}, inbox.sink());
        ASSERT_TRUE(claim.has_value());
        EXPECT_TRUE(std::filesystem::exists(socket));
    }
    EXPECT_FALSE(std::filesystem::exists(socket));
    auto next = os::claim_single_instance(socket, {{"/bin/app"}, "/"}, inbox.sink());
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<os::InstanceListener>>(*next));
}

TEST(SingleInstance, SomethingElseAtTheSocketPathIsNotRemoved) {
    RuntimeDir dir;
    auto path = dir.path / "app.sock";
    { std::ofstream(path) << "keep"; }
    auto claim = os::claim_single_instance(path, {{"/bin/app"}, "/"}, [](os::SecondStart) {});
    ASSERT_FALSE(claim.has_value());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(SingleInstance, SocketPathComesFromTheRuntimeDirAndTheIdentifier) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(os::instance_socket_path("com.example.app").value(), "/run/user/1000/com.example.app.sock");
    EXPECT_FALSE(os::instance_socket_path("../evil").has_value());
    EXPECT_FALSE(os::instance_socket_path("").has_value());
    EXPECT_FALSE(os::instance_socket_path("..").has_value());
    // Without a runtime folder the socket goes into a private one of this user.
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string identifier = "kv-si-test-" + std::to_string(::getpid());
    const std::filesystem::path fallback =
        std::filesystem::temp_directory_path() / (identifier + "-" + std::to_string(::geteuid()));
    EXPECT_EQ(os::instance_socket_path(identifier).value_or(""), fallback / (identifier + ".sock"));
    EXPECT_EQ(std::filesystem::status(fallback).permissions(), std::filesystem::perms::owner_all);
    std::filesystem::remove_all(fallback);
    EXPECT_FALSE(os::instance_socket_path("../evil").has_value());
    if (saved) ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

// Two real processes: the second start hands over and ends with status 0;
// the first receives arguments and working folder on its event loop.
TEST(SingleInstanceProcesses, ASecondStartHandsOverAndEndsWithStatusZero) {
    RuntimeDir dir;
    const std::string probe = test_locations::single_instance_probe();
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir.path.string()};

    fwtest::ChildProcess first({probe, "first-start"}, env, "/");
    ASSERT_TRUE(first.started());
    ASSERT_EQ(first.read_line(10s), "ready") << first.pending_output();

    fwtest::ChildProcess second({probe, "probe://open/chat?cid=1"}, env, dir.path.string());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(10s), 0);

    auto deep_link = first.read_line(10s);
    ASSERT_TRUE(deep_link.has_value());
    EXPECT_EQ(*deep_link, R"(deep-link ["probe://open/chat?cid=1"])");
    auto handed = first.read_line(10s);
    ASSERT_TRUE(handed.has_value());
    ASSERT_TRUE(handed->starts_with("second-start "));
    auto message = nlohmann::json::parse(handed->substr(13));
    EXPECT_EQ(message["args"], nlohmann::json::array({probe, "probe://open/chat?cid=1"}));
    EXPECT_EQ(message["cwd"], dir.path.string());
    EXPECT_EQ(first.wait_exit(10s), 0);
}

}  // namespace
