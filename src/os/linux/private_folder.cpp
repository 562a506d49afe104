#include "os/linux/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/linux/single_instance_fd.hpp"

namespace os {

support::Result<std::filesystem::path> private_folder(const std::filesystem::path& path) {
    const std::string shown = path.string();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return support::fail("cannot create the private folder " + shown + ": " + std::strerror(errno));
    }
    // Checked through a descriptor that cannot follow a link, so what is
    // checked is what was opened.
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return support::fail("the private folder " + shown + " is not a folder: " + std::strerror(errno));
    struct stat status{};
    if (::fstat(folder.get(), &status) != 0) {
        return support::fail("cannot inspect the private folder " + shown + ": " + std::strerror(errno));
    }
    if (status.st_uid != ::geteuid()) return support::fail("the private folder " + shown + " belongs to another user");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return support::fail("the private folder " + shown + " is writable by other users");
    }
    return path;
}

support::Result<std::filesystem::path> user_runtime_folder(std::string_view identifier) {
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    if (runtime_dir != nullptr && runtime_dir[0] == '/') return std::filesystem::path(runtime_dir);
    std::error_code error;
    std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error || parent.is_relative()) parent = "/tmp";
    return private_folder(parent / (std::string(identifier) + "-" + std::to_string(::geteuid())));
}

}  // namespace os
