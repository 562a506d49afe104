#pragma once

// A temporary folder kept while a process holds its lock. The process that
// makes it holds a shared lock on a file in it from the folder's creation
// on, and may hand the descriptor to processes it starts; the lock is
// released when the last process holding it has closed it or ended, killed
// or not. The lock file also marks the folder as one made so, which a later
// start removes once nobody holds it (remove_left_held_folders).

#include <filesystem>
#include <string_view>
#include <utility>

#include "os/linux/unique_fd.hpp"
#include "support/error.hpp"

namespace os {

class HeldFolder {
public:
    // A new folder under `root`, named `prefix` and six characters, that
    // only this user can enter, with its lock taken. The lock file appears
    // under its own name only once locked, so a removal by another start
    // never sees it free.
    static support::Result<HeldFolder> make(const std::filesystem::path& root, std::string_view prefix);

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    // release()
    ~HeldFolder();

    const std::filesystem::path& path() const { return path_; }
    // The lock's descriptor, closed on exec: a process started with it
    // (made inheritable for that process alone) keeps the folder while it runs.
    int lock() const { return lock_.get(); }

    // Gives up this process's lock, then removes the folder with everything
    // in it unless another process still holds the lock: false when it is
    // left. Once; later calls do nothing.
    bool release();

private:
    HeldFolder(std::filesystem::path path, UniqueFd lock) : path_(std::move(path)), lock_(std::move(lock)) {}

    std::filesystem::path path_;  // empty once released or moved from
    UniqueFd lock_;
};

enum class HeldFolderUse {
    Unmarked,  // no lock file: not a held folder, or one whose lock was never taken
    InUse,     // another descriptor holds the lock
    Free,
};

// How the held folder open as `folder` is used; the caller's own lock
// descriptor, if any, must be closed first.
HeldFolderUse held_folder_use(int folder);

// Removes the held folders under `root` named `prefix` and six characters
// that nobody holds any more: only folders of this user that nobody else can
// write, and marked; no link is followed. One listing of `root`.
void remove_left_held_folders(const std::filesystem::path& root, std::string_view prefix);

}  // namespace os
