/*
 * Takes and tests installer-folder locks and removes left-over installer folders named by
 * kInstallerFolderPrefix. lock_installer_folder creates the lock file under a temporary name,
 * takes a shared flock and renames the file into place. installer_folder_use probes it with an
 * exclusive non-blocking flock. remove_left_installer_folders lists temp_root once and removes
 * each private installer folder that probe finds free.
 */
#include "os/linux/installer_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "os/installer.hpp"
#include "os/linux/private_folder.hpp"

namespace os {

namespace {

constexpr const char* kLockName = "in-use.lock";
constexpr const char* kNewLockName = "in-use.lock.new";

std::string errno_text() { return std::strerror(errno); }

// The prefix and mkdtemp's six characters: 13 characters with "update-".
bool installer_folder_name(std::string_view name) {
    return name.size() == kInstallerFolderPrefix.size() + 6 && name.starts_with(kInstallerFolderPrefix);
}

}  // namespace

support::Result<UniqueFd> lock_installer_folder(const std::filesystem::path& folder) {
    const auto fresh = folder / kNewLockName;
    // Only the lock is taken here; the folder is neither made nor removed, on success or on
    // failure.
    UniqueFd lock(::open(fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) return support::fail("cannot lock the installer folder: " + errno_text());
    // Locked before the rename, so in-use.lock never exists unlocked.
    if (::flock(lock.get(), LOCK_SH) != 0 || ::rename(fresh.c_str(), (folder / kLockName).c_str()) != 0) {
        return support::fail("cannot lock the installer folder: " + errno_text());
    }
    return lock;
}

InstallerFolderUse installer_folder_use(int folder) {
    // The probe's exclusive lock goes when lock closes at return.
    UniqueFd lock(::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!lock || ::fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode)) return InstallerFolderUse::Unmarked;
    // Any failure but a free lock counts as in use: the folder then stays.
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 ? InstallerFolderUse::Free : InstallerFolderUse::InUse;
}

void remove_left_installer_folders(const std::filesystem::path& temp_root) {
    std::error_code error;
    // Iteration stops at the first listing error, which is not reported.
    for (std::filesystem::directory_iterator entry(temp_root, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto& path = entry->path();
        if (!installer_folder_name(path.filename().string())) continue;
        // Opened without following a link, and checked through what was opened.
        UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status{};
        // The privacy check uses the status of the opened descriptor, not of the path.
        if (!folder || ::fstat(folder.get(), &status) != 0 || !check_private_folder(status, path)) continue;
        // Unmarked and InUse folders are both kept.
        if (installer_folder_use(folder.get()) != InstallerFolderUse::Free) continue;
        // Nobody else can write in the folder; what it holds goes, links as links.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace os
