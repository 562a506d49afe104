#include "framework/gtk/guard_cache.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "os/atomic_file.hpp"
#include "os/linux/private_folder.hpp"
#include "os/linux/unique_fd.hpp"
#include "support/crypto_digest.hpp"
#include "support/hex.hpp"

namespace framework::gtk {

namespace {

namespace fs = std::filesystem;

// WebKit's own name for the file of a stored list (one file a list).
constexpr std::string_view kListPrefix = "ContentRuleList-";
constexpr std::string_view kRecordSuffix = ".sha256";
// A compiled guard is a few kilobytes; anything this large is not one.
constexpr std::size_t kLargestList = 16u << 20;
constexpr std::size_t kLargestRecord = 128;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

fs::path list_path(const fs::path& folder, std::string_view identifier) {
    return folder / (std::string(kListPrefix) + std::string(identifier));
}

fs::path record_path(const fs::path& folder, std::string_view identifier) {
    return folder / (std::string(identifier) + std::string(kRecordSuffix));
}

struct ReadFailure {
    int error = 0;  // errno, or 0 when the file is not what it must be
    std::string text;
};

// The whole content of a regular file of at most `limit` bytes. Opening
// never blocks (a FIFO is refused after an open that does not wait for a
// writer) and never follows a link.
std::expected<std::string, ReadFailure> read_regular_file(const fs::path& path, std::size_t limit) {
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        return std::unexpected(ReadFailure{error, error == ELOOP ? "a symbolic link" : errno_text(error)});
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(ReadFailure{errno, errno_text(errno)});
    if (!S_ISREG(info.st_mode)) return std::unexpected(ReadFailure{0, "not a regular file"});
    if (static_cast<std::uintmax_t>(info.st_size) > limit) return std::unexpected(ReadFailure{0, "far too large"});
    std::string content;
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(ReadFailure{errno, errno_text(errno)});
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
        // Grown while being read.
        if (content.size() > limit) return std::unexpected(ReadFailure{0, "far too large"});
    }
}

std::optional<std::string> hex_digest(std::string_view content) {
    auto digest = support::sha256(content);
    if (!digest) return std::nullopt;
    return support::lower_hex(*digest);
}

// Removes whatever is at `path` without opening it: a link itself, not
// what it points to.
std::string removed(const fs::path& path, bool is_folder, std::string reason) {
    std::error_code error;
    if (is_folder) {
        fs::remove_all(path, error);
    } else {
        fs::remove(path, error);
    }
    if (error) reason += "; it could not be removed: " + error.message();
    return reason;
}

KeptList damaged(const fs::path& list, bool is_folder, std::string reason) {
    return {KeptList::State::Damaged, removed(list, is_folder, std::move(reason))};
}

}  // namespace

KeptList check_kept_list(const fs::path& folder, std::string_view identifier) {
    const fs::path list = list_path(folder, identifier);
    struct stat info {};
    if (::lstat(list.c_str(), &info) != 0) {
        if (errno == ENOENT) return {KeptList::State::Missing, {}};
        return damaged(list, false, errno_text(errno));
    }
    if (S_ISDIR(info.st_mode)) return damaged(list, true, "a folder in place of the list");
    if (S_ISLNK(info.st_mode)) return damaged(list, false, "a symbolic link in place of the list");
    if (!S_ISREG(info.st_mode)) return damaged(list, false, "not a regular file in place of the list");

    auto record = read_regular_file(record_path(folder, identifier), kLargestRecord);
    // Left as it is: compiling replaces it whole, and a start beside this
    // one may be about to record it.
    if (!record && record.error().error == ENOENT) return {KeptList::State::Unrecorded, {}};
    if (!record) return damaged(list, false, "its digest record is unreadable: " + record.error().text);
    std::string_view recorded(*record);
    if (recorded.ends_with('\n')) recorded.remove_suffix(1);

    auto content = read_regular_file(list, kLargestList);
    if (!content) return damaged(list, false, "the list is unreadable: " + content.error().text);
    const auto digest = hex_digest(*content);
    if (!digest) return damaged(list, false, "no digest can be made");
    if (*digest != recorded) return damaged(list, false, "it is not the list that was compiled");
    return {KeptList::State::Sound, {}};
}

support::Result<void> record_kept_list(const fs::path& folder, std::string_view identifier, std::string_view prefix) {
    auto content = read_regular_file(list_path(folder, identifier), kLargestList);
    if (!content) return support::fail("the compiled list is unreadable: " + content.error().text);
    const auto digest = hex_digest(*content);
    if (!digest) return support::fail("no digest can be made");
    if (auto written = os::replace_file_atomically(record_path(folder, identifier), *digest + "\n"); !written) {
        return written;
    }
    const std::string own = record_path(folder, identifier).filename().string();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name != own && name.starts_with(prefix) && name.ends_with(kRecordSuffix)) {
            std::error_code ignored;  // a record left behind is only space
            fs::remove(entry->path(), ignored);
        }
    }
    return {};
}

support::Result<std::optional<std::string>> make_cache_folder(const fs::path& folder) {
    const fs::path own = folder.parent_path();
    const fs::path cache = own.parent_path();
    if (struct stat found {}; ::stat(cache.c_str(), &found) != 0 && g_mkdir_with_parents(cache.c_str(), 0700) != 0) {
        return support::fail("cannot create " + cache.string() + ": " + errno_text(errno));
    }
    auto parent = os::private_folder(own);
    if (!parent) return std::unexpected(parent.error());
    const fs::path name = folder.filename();
    std::optional<std::string> replaced;
    struct stat found {};
    if (::fstatat(parent->get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(found.st_mode)) {
        // In a folder of this user alone, so it is safe to remove; nothing
        // kept there can be used, as a link is not followed.
        replaced = S_ISLNK(found.st_mode) ? "a symbolic link in place of the folder" : "not a folder";
        if (::unlinkat(parent->get(), name.c_str(), 0) != 0) {
            return support::fail(*replaced + " that cannot be removed: " + errno_text(errno));
        }
    }
    auto kept = os::private_folder(*parent, name, folder);
    if (!kept) return std::unexpected(kept.error());
    if (::faccessat(kept->get(), ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
        return support::fail("this user cannot read and write the folder " + folder.string() + ": " +
                             errno_text(errno));
    }
    return replaced;
}

}  // namespace framework::gtk
