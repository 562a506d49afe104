#pragma once

// The lock that keeps an installer's folder while anything run from it still
// runs. The program holds a shared lock on a file in the folder from the
// folder's creation on and hands the descriptor to the installer it starts;
// the lock is released when the last process holding it has closed it or
// ended. The lock file also marks the folder as one the program made.

#include <filesystem>
#include <string_view>

#include "os/linux/unique_fd.hpp"
#include "support/error.hpp"

namespace os {

// The name of installer folders under the temporary folder, before the six
// characters mkdtemp fills in.
inline constexpr std::string_view kInstallerFolderPrefix = "update-";

// Takes the lock of the new, still empty installer folder `folder`. The lock
// file appears under its own name only once locked, so a removal by another
// start never sees it free.
support::Result<UniqueFd> lock_installer_folder(const std::filesystem::path& folder);

enum class InstallerFolderUse {
    Unmarked,  // no lock file: not an installer folder, or one whose lock was never taken
    InUse,     // another descriptor holds the lock
    Free,
};

// How the installer folder open as `folder` is used; the caller's own lock
// descriptor, if any, must be closed first.
InstallerFolderUse installer_folder_use(int folder);

}  // namespace os
