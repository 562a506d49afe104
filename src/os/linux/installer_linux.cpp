#include "os/installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "os/linux/write_all.hpp"

extern char** environ;

namespace os {

namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

support::Result<std::filesystem::path> start_installer(const std::filesystem::path& temp_root,
                                                       std::string_view file_name, std::string_view installer,
                                                       const std::vector<std::string>& arguments) {
    if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..") {
        return support::fail("invalid installer file name");
    }
    std::string folder_template = (temp_root / "update-XXXXXX").string();
    if (::mkdtemp(folder_template.data()) == nullptr) {
        return support::fail("cannot create the installer folder: " + errno_text(errno));
    }
    const std::filesystem::path path = std::filesystem::path(folder_template) / std::string(file_name);

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return support::fail("cannot create the installer: " + errno_text(errno));
    int error = write_all(fd, installer);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return support::fail("cannot write the installer: " + errno_text(error));

    std::vector<std::string> argv_text{path.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so the installer outlives the program it replaces.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return support::fail("cannot start the installer: " + errno_text(spawned));
    // Reaped in the background so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return path;
}

}  // namespace os
