#include "os/installer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stop_token>
#include <system_error>

#include "os/linux/held_folder.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/linux/write_all.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"

extern char** environ;

namespace os {

namespace {

constexpr std::string_view kLogTarget = "os::installer";

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Until the child has ended or `stop` is requested: false when stopped first.
// The child is not reaped. Without a way to watch both, gives up watching
// (true) and leaves the wait to waitpid.
bool wait_until_ended(pid_t pid, const std::stop_token& stop) {
    // Through syscall(): this C library's header lacks C linkage.
    UniqueFd child(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!child || !wake) return true;
    // Runs at once when stop was requested before.
    std::stop_callback on_stop(stop, [fd = wake.get()] {
        const std::uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    });
    pollfd watched[2] = {{child.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    while (true) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (watched[0].revents != 0) return true;
        if (watched[1].revents != 0) return false;
    }
}

// Installer folders under the temporary folder: this and six characters.
constexpr std::string_view kInstallerFolderPrefix = "update-";

}  // namespace

struct InstallerFile::State {
    HeldFolder folder;
    std::filesystem::path file;
    int fd = -1;

    explicit State(HeldFolder held) : folder(std::move(held)) {}

    ~State() {
        if (fd >= 0) ::close(fd);
        const std::filesystem::path path = folder.path();
        if (!folder.release()) {
            // Removing it would pull the installer's file from under it.
            support::log::info(kLogTarget, "the installer goes on after the program: its folder " + path.string() +
                                               " is left for the next start to remove");
        }
    }
};

InstallerFile::InstallerFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
InstallerFile::InstallerFile(InstallerFile&& other) noexcept = default;
InstallerFile& InstallerFile::operator=(InstallerFile&& other) noexcept = default;
InstallerFile::~InstallerFile() = default;

support::Result<InstallerFile> InstallerFile::create(const std::filesystem::path& temp_root,
                                                     std::string_view file_name) {
    if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..") {
        return support::fail("invalid installer file name");
    }
    auto folder = HeldFolder::make(temp_root, kInstallerFolderPrefix);
    if (!folder) return support::fail("cannot create the installer folder: " + folder.error().message);
    auto state = std::make_unique<State>(std::move(*folder));
    state->file = state->folder.path() / std::string(file_name);
    state->fd = ::open(state->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (state->fd < 0) return support::fail("cannot create the installer: " + errno_text(errno));
    return InstallerFile(std::move(state));
}

support::Result<void> InstallerFile::append(std::string_view bytes) {
    if (state_->fd < 0) return support::fail("cannot write the installer: it is closed");
    if (const int error = write_all(state_->fd, bytes); error != 0) {
        return support::fail("cannot write the installer: " + errno_text(error));
    }
    return {};
}

support::Result<void> InstallerFile::close() {
    if (state_->fd < 0) return {};
    const int fd = state_->fd;
    state_->fd = -1;
    // An installer still open for writing could not be run (ETXTBSY).
    if (::close(fd) != 0) return support::fail("cannot write the installer: " + errno_text(errno));
    return {};
}

const std::filesystem::path& InstallerFile::path() const { return state_->file; }
const std::filesystem::path& InstallerFile::folder() const { return state_->folder.path(); }

void remove_left_installer_folders(const std::filesystem::path& temp_root) {
    remove_left_held_folders(temp_root, kInstallerFolderPrefix);
}

std::vector<std::string> install_mode_arguments(std::string_view) { return {}; }

support::Result<void> run_installer(const InstallerFile& installer, const std::vector<std::string>& arguments) {
    const auto& path = installer.path();
    std::vector<std::string> argv_text{path.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so that it carries on should the program it replaces end.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The installer, and whatever it starts, holds the folder's lock until it
    // ends: its folder stays until then (the same descriptor, inherited).
    const int lock = installer.state_->folder.lock();
    posix_spawn_file_actions_adddup2(&actions, lock, lock);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return support::fail("cannot start the installer: " + errno_text(spawned));

    // Work being abandoned stops waiting; the installer, in its own session,
    // goes on.
    if (const auto stop = support::current_stop_token(); stop.stop_possible() && !wait_until_ended(pid, stop)) {
        return support::fail("stopped waiting for the installer, which goes on");
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return support::fail("cannot learn how the installer ended: " + errno_text(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status)) return support::fail("the installer ended with status " + std::to_string(WEXITSTATUS(status)));
    // Without WUNTRACED, waitpid reports only an exit or a deadly signal.
    return support::fail("the installer was ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace os
