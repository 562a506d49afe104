/*
 * Makes and removes held folders. make creates an owner-only folder with mkdtemp and takes a
 * shared flock on a lock file, created under a temporary name and renamed into place. release
 * drops this process's lock, then removes the folder unless held_folder_use finds the lock still
 * held elsewhere. That probe tries an exclusive non-blocking flock. remove_left_held_folders
 * applies the same probe to each matching, private folder under a root, opened without following
 * links.
 */
#include "os/linux/held_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "os/linux/private_folder.hpp"

namespace os {

namespace {

constexpr const char* kLockName = "in-use.lock";
constexpr const char* kNewLockName = "in-use.lock.new";
// What mkdtemp fills in.
constexpr std::string_view kUniqueSuffix = "XXXXXX";

std::string errno_text() { return std::strerror(errno); }

// Only names exactly six characters longer than prefix match: with "update-" that means 13
// characters.
bool held_folder_name(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kUniqueSuffix.size() && name.starts_with(prefix);
}

}  // namespace

support::Result<HeldFolder> HeldFolder::make(const std::filesystem::path& root, std::string_view prefix) {
    // mkdtemp overwrites the six X's in name's buffer in place.
    std::string name = (root / (std::string(prefix) + std::string(kUniqueSuffix))).string();
    // mkdtemp makes the folder for the owner only.
    if (::mkdtemp(name.data()) == nullptr) return support::fail("no folder can be made in " + root.string() + ": " + errno_text());
    const std::filesystem::path folder = name;
    const auto fresh = folder / kNewLockName;
    // O_EXCL with O_NOFOLLOW fails if anything, a link included, already has that name.
    UniqueFd lock(::open(fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The lock is taken before the rename, so in-use.lock never exists unlocked. The message is
    // built before remove_all, which could change errno, and any failing step removes the whole
    // new folder.
    if (!lock || ::flock(lock.get(), LOCK_SH) != 0 || ::rename(fresh.c_str(), (folder / kLockName).c_str()) != 0) {
        auto failed = support::fail("the folder " + folder.string() + " cannot be locked: " + errno_text());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return failed;
    }
    return HeldFolder(folder, std::move(lock));
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
        lock_ = std::move(other.lock_);
    }
    return *this;
}

HeldFolder::~HeldFolder() { release(); }

// path_ is emptied first, so a second call or a moved-from object returns true at once.
bool HeldFolder::release() {
    if (path_.empty()) return true;
    const std::filesystem::path folder = std::exchange(path_, {});
    // This process's own shared lock must go before the probe, or the exclusive try would always
    // fail.
    lock_.reset();
    UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A folder that cannot be opened is still handed to remove_all, whose errors are ignored.
    if (opened && held_folder_use(opened.get()) == HeldFolderUse::InUse) return false;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return true;
}

HeldFolderUse held_folder_use(int folder) {
    // The exclusive lock taken as a probe goes away when lock closes at return, so a Free answer
    // leaves the folder unlocked.
    UniqueFd lock(::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!lock || ::fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode)) return HeldFolderUse::Unmarked;
    // Any failure but a free lock counts as in use: the folder then stays.
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 ? HeldFolderUse::Free : HeldFolderUse::InUse;
}

void remove_left_held_folders(const std::filesystem::path& root, std::string_view prefix) {
    std::error_code error;
    // The listing stops at its first error, and errors are not reported.
    for (std::filesystem::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        const auto& path = entry->path();
        if (!held_folder_name(path.filename().string(), prefix)) continue;
        // Opened without following a link, and checked through what was opened.
        UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status{};
        // The privacy check uses the status of the opened descriptor, not of the path.
        if (!folder || ::fstat(folder.get(), &status) != 0 || !check_private_folder(status, path)) continue;
        // Unmarked and InUse folders are both kept.
        if (held_folder_use(folder.get()) != HeldFolderUse::Free) continue;
        // Nobody else can write in the folder; what it holds goes, links as links.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace os
