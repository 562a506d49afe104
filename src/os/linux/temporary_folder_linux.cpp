#include "os/temporary_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace os {

namespace {

constexpr const char* kFallback = "/tmp";

// Why `value` cannot be the temporary folder; nothing when it can.
std::optional<std::string> unusable_because(std::string_view value) {
    if (!value.starts_with('/')) return "not an absolute path";
    const std::string path(value);
    struct stat status{};
    // A link to a folder is a folder to the libraries too.
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such folder";
        return std::error_code(errno, std::generic_category()).message();
    }
    if (!S_ISDIR(status.st_mode)) return "not a folder";
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return "not writable by this user";
    return std::nullopt;
}

}  // namespace

std::optional<ReplacedTemporaryFolder> replace_unusable_temporary_folder() {
    const char* value = std::getenv("TMPDIR");
    if (value == nullptr) return std::nullopt;
    auto reason = unusable_because(value);
    if (!reason) return std::nullopt;
    ReplacedTemporaryFolder replaced{value, std::move(*reason), kFallback};
    ::setenv("TMPDIR", kFallback, 1);
    return replaced;
}

}  // namespace os
