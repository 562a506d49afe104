/*
 * Creates or opens a folder and accepts it only if it is a real directory, owned by the effective
 * user and not writable by group or others. Both `private_folder` overloads run through
 * `open_private_folder`: `mkdirat` (an existing folder is fine), then an `O_PATH|O_NOFOLLOW` open,
 * then `fstat` on that descriptor, then `check_private_folder`. The parent-descriptor overload
 * lets a chain of folders be opened and checked one step at a time.
 */
#include "os/linux/private_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace os {

support::Result<void> check_private_folder(const struct stat& status, const std::filesystem::path& shown) {
    if (!S_ISDIR(status.st_mode)) return support::fail("the private folder " + shown.string() + " is not a folder");
    if (status.st_uid != ::geteuid()) {
        return support::fail("the private folder " + shown.string() + " belongs to another user");
    }
    // For example, mode 0755 passes, 0775 fails on group write, and 1777 fails on write by others.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return support::fail("the private folder " + shown.string() + " is writable by other users");
    }
    return {};
}

namespace {

support::Result<UniqueFd> open_private_folder(int parent, const std::filesystem::path& name,
                                              const std::filesystem::path& path) {
    const std::string shown = path.string();
    // The mode 0700 is further reduced by the umask. An existing folder keeps its own mode and is
    // judged only by the check below.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return support::fail("cannot create the private folder " + shown + ": " + std::strerror(errno));
    }
    // Checked through a descriptor that cannot follow a link, so what is
    // checked is what was opened. A path descriptor needs no permission on
    // the folder, so one of another user is told as such.
    UniqueFd folder(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return support::fail("the private folder " + shown + " is not a folder: " + std::strerror(errno));
    struct stat status{};
    if (::fstat(folder.get(), &status) != 0) {
        return support::fail("cannot inspect the private folder " + shown + ": " + std::strerror(errno));
    }
    if (auto checked = check_private_folder(status, path); !checked) return std::unexpected(checked.error());
    return folder;
}

}  // namespace

support::Result<UniqueFd> private_folder(const std::filesystem::path& path) {
    // With `AT_FDCWD`, a relative path resolves against the working folder. `O_NOFOLLOW` guards
    // only the last component of `path`.
    return open_private_folder(AT_FDCWD, path, path);
}

support::Result<UniqueFd> private_folder(const UniqueFd& parent, const std::filesystem::path& name,
                                         const std::filesystem::path& shown) {
    return open_private_folder(parent.get(), name, shown);
}

}  // namespace os
