#pragma once

// A folder only this user can write to, for sockets and locks when the
// session has no runtime folder of its own.

#include <filesystem>
#include <string_view>

#include "support/error.hpp"

namespace os {

// Creates `path` (mode 0700) when it is missing; then accepts it only when it
// is a folder, not a symbolic link, owned by the effective user and not
// writable by group or others.
support::Result<std::filesystem::path> private_folder(const std::filesystem::path& path);

// The folder for per-user runtime files: $XDG_RUNTIME_DIR when it is set to
// an absolute path, otherwise the private folder "<identifier>-<uid>" in the
// temporary folder ($TMPDIR, or /tmp).
support::Result<std::filesystem::path> user_runtime_folder(std::string_view identifier);

}  // namespace os
