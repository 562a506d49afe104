#pragma once

// A folder only this user can write to, for sockets, links and locks that
// another user must not be able to plant, move or replace.

#include <sys/stat.h>

#include <filesystem>

#include "os/linux/unique_fd.hpp"
#include "support/error.hpp"

namespace os {

// Accepts `status` only for a folder (not a symbolic link) owned by the
// effective user and not writable by group or others; `shown` names it in
// the error.
support::Result<void> check_private_folder(const struct stat& status, const std::filesystem::path& shown);

// Creates `path` (mode 0700) when it is missing; then opens it without
// following a symbolic link and accepts it as check_private_folder does.
// The descriptor (a path descriptor, for the *at calls) is the folder that
// was checked.
support::Result<UniqueFd> private_folder(const std::filesystem::path& path);

// The same for `name` in the open folder `parent`, so that a path of
// private folders is checked as it is opened; `shown` names it in errors.
support::Result<UniqueFd> private_folder(const UniqueFd& parent, const std::filesystem::path& name,
                                         const std::filesystem::path& shown);

}  // namespace os
