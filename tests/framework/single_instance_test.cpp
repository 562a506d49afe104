/*
 * Tests os::claim_single_instance and os::instance_socket_path. A claim either listens, with later
 * claims' command lines going to its sink, or hands its own command line and working folder to the
 * instance already listening at the link. The link is a symbolic link under the data folder, and
 * it points to a socket in a private folder. The tests cover starts whose runtime and temporary
 * folders differ, stale links, clean-up when a listening claim is destroyed, refusal of a non-link
 * or a shared folder, racing claims, and two real processes. Rendezvous, Inbox, listens and
 * handed_over come from the fwtest helpers.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "os/single_instance.hpp"
#include "single_instance_inbox.hpp"
#include "testing/locations.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fwtest::handed_over;
using fwtest::Inbox;
using fwtest::listens;
using fwtest::Rendezvous;

// lstat reports on a symbolic link itself rather than on its target; if the call fails, the
// failure is recorded and the zeroed mode is returned, so later checks on it fail too.
mode_t mode_of(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

TEST(SingleInstance, ALaterClaimHandsItsCommandLineToTheListener) {
    Rendezvous rendezvous;
    Inbox inbox;
    // The first claim gets a real sink; listens() being true means this claim became the instance.
    auto first = os::claim_single_instance(rendezvous.link, {{"/bin/app"}, "/"}, inbox.sink());
    ASSERT_TRUE(listens(first)) << (first ? "handed over" : first.error().message);

    // The link leads to a socket in a folder of this user alone.
    ASSERT_TRUE(fs::is_symlink(rendezvous.link));
    const fs::path socket = fs::read_symlink(rendezvous.link);
    EXPECT_TRUE(S_ISSOCK(mode_of(socket))) << socket;
    // Masking with 07777 keeps the setuid, setgid and sticky bits too, so the folder must be
    // exactly 0700.
    EXPECT_EQ(mode_of(socket.parent_path()) & 07777, 0700u) << socket;

    // The non-ASCII last argument and the distinct working folder check that both arrive byte for
    // byte.
    os::SecondStart later{{"/bin/app", "app://open/x", "caf\xc3\xa9"}, "/home/user"};
    // no_start() is passed because this claim is expected to hand over, never to listen.
    auto second = os::claim_single_instance(rendezvous.link, later, fwtest::no_start());
    ASSERT_TRUE(handed_over(second)) << (second ? "listens" : second.error().message);
    // Delivery to the sink may come after the claim returns, so the test waits for one message
    // before comparing.
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.received(), std::vector{later});
}

// The terminal and the desktop disagree on the runtime and temporary
// folders, and a data folder too deep for a socket path still works.
TEST(SingleInstance, StartsWithDifferentRuntimeAndTemporaryFoldersMeet) {
    testing_tls::TempDir scratch;
    // Two 60-character components push the link's path past what sockaddr_un's sun_path can hold,
    // so the socket cannot sit at the link itself.
    const fs::path data = scratch.path() / std::string(60, 'd') / std::string(60, 'd');
    testing_env::ScopedEnv data_home("XDG_DATA_HOME", data.string());
    const std::string identifier = "test.single-instance.meet";
    for (const char* folder : {"run", "tmp-desktop", "tmp-terminal"}) fs::create_directory(scratch.path() / folder);
    // The runtime folder is given owner-only permissions; the two temporary folders keep their
    // defaults.
    fs::permissions(scratch.path() / "run", fs::perms::owner_all);

    Inbox inbox;
    // Declared outside the scope and initialised to a failure so the first claim, and its
    // listener, live until the test ends.
    support::Result<os::InstanceClaim> first = support::fail("not claimed");
    fs::path first_link;
    {
        testing_env::ScopedEnv runtime("XDG_RUNTIME_DIR", (scratch.path() / "run").string());
        testing_env::ScopedEnv tmpdir("TMPDIR", (scratch.path() / "tmp-desktop").string());
        auto link = os::instance_socket_path(identifier);
        ASSERT_TRUE(link.has_value()) << link.error().message;
        first_link = *link;
        first = os::claim_single_instance(*link, {{"/bin/app"}, "/"}, inbox.sink());
        ASSERT_TRUE(listens(first)) << (first ? "handed over" : first.error().message);
    }
    // The terminal has no runtime folder and a different TMPDIR, yet it must compute the same
    // link, so the link depends on the data folder alone.
    testing_env::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    testing_env::ScopedEnv tmpdir("TMPDIR", (scratch.path() / "tmp-terminal").string());
    auto link = os::instance_socket_path(identifier);
    ASSERT_TRUE(link.has_value()) << link.error().message;
    EXPECT_EQ(*link, first_link);
    os::SecondStart later{{"/bin/app", "app://open/from-terminal"}, "/"};
    auto second = os::claim_single_instance(*link, later, fwtest::no_start());
    ASSERT_TRUE(handed_over(second)) << (second ? "listens" : second.error().message);
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.received(), std::vector{later});
}

TEST(SingleInstance, TheLinkIsInTheDataFolderWhateverTheRuntimeAndTemporaryFolders) {
    testing_tls::TempDir scratch;
    const fs::path home = scratch.path() / "home";
    fs::create_directory(home);
    testing_env::ScopedEnv home_env("HOME", home.string());
    struct Case {
        std::optional<std::string> data_home, runtime, tmpdir;
        fs::path data;
    };
    // An absolute XDG_DATA_HOME is used whatever the runtime and temporary folders are. When it is
    // unset or relative, as "relative/data" is, the data folder falls back to HOME/.local/share.
    const Case cases[] = {
        {(scratch.path() / "data").string(), "/run/user/1000", std::nullopt, scratch.path() / "data"},
        {(scratch.path() / "data").string(), std::nullopt, scratch.path().string(), scratch.path() / "data"},
        {std::nullopt, "/run/user/1000", scratch.path().string(), home / ".local" / "share"},
        {"relative/data", std::nullopt, std::nullopt, home / ".local" / "share"},
    };
    for (const auto& c : cases) {
        testing_env::ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        testing_env::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        testing_env::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        const std::string shown = c.data_home.value_or("(no XDG_DATA_HOME)");
        // value_or("") turns a failure into an empty path, which never equals the expected one.
        EXPECT_EQ(os::instance_socket_path("com.example.app").value_or(""),
                  c.data / "com.example.app" / "instance" / "com.example.app.sock")
            << shown;
        // Computing the path also creates the identifier's folder under the data folder.
        EXPECT_TRUE(fs::is_directory(c.data / "com.example.app")) << shown;
    }
    // Identifiers that could leave the folder or name nothing are rejected. The three-character
    // string_view keeps its embedded NUL, which a plain C string would cut off.
    for (std::string_view bad : {std::string_view("../evil"), std::string_view(""), std::string_view(".."),
                                 std::string_view("."), std::string_view("a\0b", 3)}) {
        EXPECT_FALSE(os::instance_socket_path(bad).has_value()) << bad;
    }
    // With neither XDG_DATA_HOME nor HOME there is no data folder, so there is no path.
    testing_env::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    testing_env::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_FALSE(os::instance_socket_path("com.example.app").has_value());
}

// What an instance that ended without removing its link leaves behind does
// not keep the next start from listening, and is cleared when it is ours.
TEST(SingleInstance, AStaleLinkIsReplaced) {
    struct Case {
        const char* what;
        // Builds the stale target inside the case's own scratch folder; folder_removed says
        // whether the claim is expected to delete that target's folder.
        std::function<fs::path(const fs::path& scratch)> make;  // the stale link's target
        bool folder_removed;
    };
    const Case cases[] = {
        {"socket nobody listens on",
         [](const fs::path& scratch) {
             // A 0700 folder holding a bound socket whose descriptor is closed without listening,
             // so the socket file stays but nothing answers.
             const fs::path folder = scratch / "ended";
             ::mkdir(folder.c_str(), 0700);
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, (folder / "socket").c_str());
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
             ::close(fd);
             return folder / "socket";
         },
         true},
        {"folder gone", [](const fs::path& scratch) { return scratch / "gone" / "socket"; }, false},
        {"relative target", [](const fs::path&) { return fs::path("ended/socket"); }, false},
        {"folder others can write",
         [](const fs::path& scratch) {
             fs::create_directory(scratch / "open");
             // perms::all gives 0777, so other users can write the folder and it must be left in
             // place.
             fs::permissions(scratch / "open", fs::perms::all);
             return scratch / "open" / "socket";
         },
         false},
    };
    for (const auto& c : cases) {
        Rendezvous rendezvous;
        testing_tls::TempDir scratch;
        const fs::path stale = c.make(scratch.path());
        fs::create_symlink(stale, rendezvous.link);
        // Computed before the claim. The is_absolute check keeps fs::exists from testing the
        // relative target against the test's working folder.
        const bool existed = stale.is_absolute() && fs::exists(stale.parent_path());
        Inbox inbox;
        auto claim = os::claim_single_instance(rendezvous.link, {{"/bin/app"}, "/"}, inbox.sink());
        ASSERT_TRUE(listens(claim)) << c.what << ": " << (claim ? "handed over" : claim.error().message);
        // The claim repoints the link at a socket of its own rather than reusing the stale target.
        EXPECT_NE(fs::read_symlink(rendezvous.link), stale) << c.what;
        // Only a folder of this user alone is cleared.
        EXPECT_EQ(fs::exists(stale.parent_path()), existed && !c.folder_removed) << c.what;
    }
}

TEST(SingleInstance, TheListenerRemovesWhatItMadeAndAnotherStartCanListen) {
    Rendezvous rendezvous;
    Inbox inbox;
    fs::path socket;
    {
        auto claim = os::claim_single_instance(rendezvous.link, {{"/bin/app"}, "/"}, inbox.sink());
        ASSERT_TRUE(listens(claim));
        socket = fs::read_symlink(rendezvous.link);
        EXPECT_TRUE(fs::is_socket(socket));
    }
    // symlink_status makes a dangling link count as existing, so this checks that the link itself
    // is gone, not just its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rendezvous.link)));
    EXPECT_FALSE(fs::exists(socket.parent_path()));
    // A fresh claim on the same link can listen again.
    auto next = os::claim_single_instance(rendezvous.link, {{"/bin/app"}, "/"}, inbox.sink());
    EXPECT_TRUE(listens(next));
}

TEST(SingleInstance, SomethingElseInTheLinksPlaceIsNotRemoved) {
    Rendezvous rendezvous;
    { std::ofstream(rendezvous.link) << "keep"; }
    auto claim = os::claim_single_instance(rendezvous.link, {{"/bin/app"}, "/"}, fwtest::no_start());
    // A regular file at the link's place makes the claim fail, and the file stays untouched.
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error().message, "not a link: " + rendezvous.link.string());
    EXPECT_TRUE(fs::is_regular_file(rendezvous.link));
}

TEST(SingleInstance, ALinkFolderThatIsNotPrivateIsRefused) {
    testing_tls::TempDir scratch;
    const fs::path folder = scratch.path() / "shared";
    fs::create_directory(folder);
    // The link's own folder is world-writable, so the claim is refused before anything is made in
    // it.
    fs::permissions(folder, fs::perms::all);
    auto claim = os::claim_single_instance(folder / "app.sock", {{"/bin/app"}, "/"}, fwtest::no_start());
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error().message, "the private folder " + folder.string() + " is writable by other users");
}

// Starts at the same moment agree on one instance; every other one hands over to it.
TEST(SingleInstance, ConcurrentStartsAgreeOnOneInstance) {
    Rendezvous rendezvous;
    constexpr int kStarts = 6;
    Inbox inbox;
    std::vector<support::Result<os::InstanceClaim>> claims;
    // Each slot is filled up front, so every thread only assigns to its own index and the vector
    // never changes size while threads run.
    for (int i = 0; i < kStarts; ++i) claims.emplace_back(support::fail("not claimed"));
    // The barrier releases all six threads at once, so the claims overlap as much as possible.
    std::barrier together(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
            together.arrive_and_wait();
            // Each thread passes a distinct second argument, so every handed-over command line is
            // different.
            claims[i] = os::claim_single_instance(rendezvous.link, {{"/bin/app", std::to_string(i)}, "/"}, inbox.sink());
        });
    }
    for (auto& start : starts) start.join();
    int listening = 0;
    for (const auto& claim : claims) {
        // Listening and handing over both count as success; any error fails the test.
        ASSERT_TRUE(claim.has_value()) << claim.error().message;
        listening += listens(claim) ? 1 : 0;
    }
    EXPECT_EQ(listening, 1);
    // The five starts that did not listen must each have delivered one command line.
    EXPECT_TRUE(inbox.wait_for(kStarts - 1));
}

// Two real processes whose runtime and temporary folders differ: the second
// start hands over and ends with status 0; the first receives arguments and
// working folder on its event loop.
TEST(SingleInstanceProcesses, ASecondStartHandsOverAndEndsWithStatusZero) {
    testing_tls::TempDir dir;
    const std::string probe = test_locations::single_instance_probe();
    // Both children share the data folder, while their runtime and temporary folders differ.
    const std::string data = "XDG_DATA_HOME=" + (dir.path() / "data").string();
    for (const char* folder : {"run", "tmp-first", "tmp-second"}) fs::create_directory(dir.path() / folder);

    fwtest::ChildProcess first({probe, "first-start"},
                               {data, "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
                                "TMPDIR=" + (dir.path() / "tmp-first").string()},
                               "/");
    ASSERT_TRUE(first.started());
    // Waiting for "ready" makes the first child the instance before the second is launched.
    ASSERT_EQ(first.read_line(10s), "ready") << first.pending_output();

    fwtest::ChildProcess second({probe, "probe://open/chat?cid=1"},
                                {data, "XDG_RUNTIME_DIR=", "TMPDIR=" + (dir.path() / "tmp-second").string()},
                                dir.path().string());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(10s), 0) << second.pending_output();

    auto deep_link = first.read_line(10s);
    ASSERT_TRUE(deep_link.has_value());
    EXPECT_EQ(*deep_link, R"(deep-link ["probe://open/chat?cid=1"])");
    auto handed = first.read_line(10s);
    ASSERT_TRUE(handed.has_value());
    ASSERT_TRUE(handed->starts_with("second-start "));
    // substr(13) skips the 13 characters of "second-start " to reach the JSON.
    auto message = nlohmann::json::parse(handed->substr(13));
    EXPECT_EQ(message["args"], nlohmann::json::array({probe, "probe://open/chat?cid=1"}));
    EXPECT_EQ(message["cwd"], dir.path().string());
    EXPECT_EQ(first.wait_exit(10s), 0);
    // The first start removed its socket and the folder it made for it.
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp-first"));
}

}  // namespace
