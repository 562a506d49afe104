#pragma once

// A child process that runs as another local user (nobody, 65534), for tests
// that play a second user of the machine. Changing user needs root, as the
// tests have in CI; where this process cannot, switched() says so.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace fwtest {

class OtherUserProcess {
public:
    static constexpr uid_t kUser = 65534;

    // Forks; the child becomes kUser and ends with the status `body` returns.
    // `body` must not use the test's assertions: they do not reach the parent.
    explicit OtherUserProcess(const std::function<int()>& body) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            const bool switched = ::setgroups(0, nullptr) == 0 && ::setgid(kUser) == 0 && ::setuid(kUser) == 0;
            const char answer = switched ? 'y' : 'n';
            (void)!::write(report[1], &answer, 1);
            ::close(report[1]);
            ::_exit(switched ? body() : 0);
        }
        ::close(report[1]);
        char answer = 'n';
        if (pid_ > 0 && ::read(report[0], &answer, 1) == 1) switched_ = answer == 'y';
        ::close(report[0]);
    }

    ~OtherUserProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    // Whether the child runs as kUser.
    bool switched() const { return switched_; }

    // Waits for the child to end; its exit status, or -1.
    int wait() {
        int status = 0;
        if (pid_ <= 0) return -1;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool switched_ = false;
};

}  // namespace fwtest
