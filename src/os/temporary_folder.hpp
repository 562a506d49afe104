#pragma once

// The temporary folder the process and its libraries use. Libraries read
// TMPDIR as it stands (GLib once, on first use) and fail where it leads
// nowhere: an unusable value is replaced at start, before any reads it.

#include <optional>
#include <string>

namespace os {

// An unusable TMPDIR, why it cannot be used, and what it holds now.
struct ReplacedTemporaryFolder {
    std::string value;
    std::string reason;  // "not an absolute path", "no such folder", ...
    std::string replacement;
};

// Sets TMPDIR to /tmp for this process when it is set but is not an
// absolute path to a folder this user can write to; an unset one is left
// as it is. Call before any thread starts (setenv is not thread-safe) and
// before any library reads it. Nothing when TMPDIR is left as it is, and
// always on Windows, where it does not name the temporary folder.
std::optional<ReplacedTemporaryFolder> replace_unusable_temporary_folder();

}  // namespace os
