#include "harness/ordinary_user.hpp"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "framework/other_user.hpp"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The namespace's users outside it. Its root is a user id that owns nothing
// else, so what it owns is nobody's the test knows.
constexpr uid_t kRootOutside = 65533;
constexpr uid_t kOtherUser = fwtest::OtherUserProcess::kUser;

enum class Op : char { Map, Give, Remove };

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// 0 or the errno of the first failure.
int write_text(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = written ? 0 : errno;
    ::close(fd);
    return error;
}

// This process is the namespace's ordinary user; root and the other user
// are there too, so that what they own shows as theirs.
int map_ids(pid_t process) {
    const std::string ids = "0 " + std::to_string(kRootOutside) + " 1\n" + std::to_string(OrdinaryUser::kUser) +
                            " 0 1\n" + std::to_string(kOtherUser) + " " + std::to_string(kOtherUser) + " 1\n";
    const std::string proc = "/proc/" + std::to_string(process);
    if (const int error = write_text(proc + "/uid_map", ids)) return error;
    return write_text(proc + "/gid_map", ids);
}

int give(const fs::path& path, uid_t owner, mode_t mode) {
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) {
        for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
            if (::lchown(entry->path().c_str(), owner, owner) != 0) return errno;
        }
        if (error) return error.value();
    }
    if (::lchown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0) return errno;
    return 0;
}

}  // namespace

struct OrdinaryUser::Request {
    Op op = Op::Map;
    Owner owner = Owner::Root;
    mode_t mode = 0;
    char path[PATH_MAX] = {};
};

namespace {

// Names the inherited channel in the run inside.
constexpr const char* kChannelVariable = "KV_TEST_ORDINARY_USER_CHANNEL";

void say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

// The run inside, between fork and exec: only calls that take no lock.
[[noreturn]] void run_inside(int channel, char* const* arguments, pid_t helper) {
    if (::unshare(CLONE_NEWUSER) != 0) {
        say("ordinary user: cannot enter a user namespace\n");
        ::_exit(1);
    }
    OrdinaryUser::Request map;
    int answer = -1;
    if (::send(channel, &map, sizeof map, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof map) ||
        ::recv(channel, &answer, sizeof answer, 0) != static_cast<ssize_t>(sizeof answer) || answer != 0) {
        say("ordinary user: cannot map the namespace's users\n");
        ::_exit(1);
    }
    // Mapped, it holds every capability in the namespace, and keeps root's
    // groups. An ordinary user belongs to its own group alone, and the new
    // program of a user other than root starts without capabilities.
    if (::setgroups(0, nullptr) != 0) {
        say("ordinary user: cannot leave root's groups\n");
        ::_exit(1);
    }
    // Not outliving the helper, which ends the test's run.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != helper) ::_exit(1);
    ::execv("/proc/self/exe", arguments);
    say("ordinary user: cannot run the test program again\n");
    ::_exit(1);
}

// The helper: root outside the namespace, answering each request with 0 or
// an errno until the run inside closes the channel; then it ends as that
// run ended.
[[noreturn]] void serve(int channel, pid_t inside) {
    OrdinaryUser::Request request;
    while (true) {
        const ssize_t got = ::recv(channel, &request, sizeof request, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof request)) break;
        request.path[sizeof request.path - 1] = '\0';
        int answer = 0;
        switch (request.op) {
            case Op::Map:
                answer = map_ids(inside);
                break;
            case Op::Give:
                answer = give(request.path, request.owner == OrdinaryUser::Owner::Root ? kRootOutside : kOtherUser,
                              request.mode);
                break;
            case Op::Remove: {
                std::error_code error;
                fs::remove_all(request.path, error);
                answer = error.value();
                break;
            }
        }
        (void)::send(channel, &answer, sizeof answer, MSG_NOSIGNAL);
    }
    int status = 0;
    while (::waitpid(inside, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(1);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// This program's arguments, as it was started.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    return arguments;
}

}  // namespace

support::Result<std::unique_ptr<OrdinaryUser>> OrdinaryUser::enter() {
    if (const char* inherited = std::getenv(kChannelVariable)) {
        const int channel = std::atoi(inherited);
        ::unsetenv(kChannelVariable);
        // The page's processes must not hold the helper's channel open.
        if (::fcntl(channel, F_SETFD, FD_CLOEXEC) != 0) {
            return support::fail("no channel to the helper: " + errno_text(errno));
        }
        std::unique_ptr<OrdinaryUser> user(new OrdinaryUser(channel));
        if (::geteuid() != kUser) return support::fail("the namespace's user is not " + std::to_string(kUser));
        return user;
    }
    if (::geteuid() != 0) return nullptr;

    std::vector<std::string> arguments = own_arguments();
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int channel[2];
    if (arguments.empty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, channel) != 0) {
        return support::fail("cannot prepare the run as an ordinary user: " + errno_text(errno));
    }
    ::fcntl(channel[0], F_SETFD, FD_CLOEXEC);
    ::setenv(kChannelVariable, std::to_string(channel[1]).c_str(), 1);
    std::fflush(nullptr);
    const pid_t helper = ::getpid();
    const pid_t inside = ::fork();
    if (inside < 0) return support::fail("cannot start the run as an ordinary user: " + errno_text(errno));
    if (inside == 0) {
        ::close(channel[0]);
        run_inside(channel[1], argv.data(), helper);
    }
    ::close(channel[1]);
    serve(channel[0], inside);
}

OrdinaryUser::~OrdinaryUser() { ::close(channel_); }

support::Result<void> OrdinaryUser::ask(const Request& request) const {
    if (::send(channel_, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        return support::fail("the root helper is gone: " + errno_text(errno));
    }
    int answer = 0;
    if (::recv(channel_, &answer, sizeof answer, 0) != static_cast<ssize_t>(sizeof answer)) {
        return support::fail("the root helper did not answer");
    }
    if (answer != 0) return support::fail(errno_text(answer));
    return {};
}

namespace {

// A request about `path`; nothing when the path does not fit.
std::optional<OrdinaryUser::Request> about(const fs::path& path) {
    OrdinaryUser::Request request;
    if (path.native().size() >= sizeof request.path) return std::nullopt;
    std::memcpy(request.path, path.c_str(), path.native().size() + 1);
    return request;
}

}  // namespace

support::Result<void> OrdinaryUser::give(const fs::path& path, Owner owner, mode_t mode) const {
    auto request = about(path);
    if (!request) return support::fail("too long a path: " + path.string());
    request->op = Op::Give;
    request->owner = owner;
    request->mode = mode;
    if (auto given = ask(*request); !given) {
        return support::fail("cannot give " + path.string() + " away: " + given.error().message);
    }
    return {};
}

support::Result<void> OrdinaryUser::remove(const fs::path& path) const {
    auto request = about(path);
    if (!request) return support::fail("too long a path: " + path.string());
    request->op = Op::Remove;
    if (auto removed = ask(*request); !removed) {
        return support::fail("cannot remove " + path.string() + ": " + removed.error().message);
    }
    return {};
}

}  // namespace e2e
