#pragma once

// Replacing a small file whole, so that a crash at any moment leaves either
// its old content or its new one, never a part.

#include <filesystem>
#include <string_view>

#include "support/error.hpp"

namespace os {

// Writes `content` to a new temporary file in the folder of `file`, flushes
// it to disk, makes it readable and writable by its owner only, and renames
// it over `file`. On failure `file` is left as it was, the temporary file is
// removed, and the error is the file system's text.
support::Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view content);

}  // namespace os
