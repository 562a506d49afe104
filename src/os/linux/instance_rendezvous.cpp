/*
 * Keeps a symbolic link that points at the running instance's socket, inside a private folder that
 * is checked once and then held open as a descriptor. Every later link and lock operation uses the
 * *at calls on that descriptor, so the folder that passed the check is the one that is used. A
 * start takes the lock with `lock`, reads the link with `published_socket`, and, when nothing
 * usable is found, makes a path with `new_socket_path` and points the link at it with `publish`.
 * `withdraw` and `remove_socket_folder` undo this when an instance stops.
 */
#include "os/linux/instance_rendezvous.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "os/linux/private_folder.hpp"

namespace os {

namespace {

// A socket path must be strictly shorter than this, because the terminating zero needs the last
// byte; with Linux's 108-byte `sun_path`, a path of up to 107 characters fits.
constexpr std::size_t kSocketPathLimit = sizeof(sockaddr_un{}.sun_path);  // with its terminating zero
constexpr std::string_view kSocketName = "socket";
// How often a start tries again for a lock that another holds.
constexpr std::chrono::milliseconds kRetryInterval{20};

// Reads `errno` as it is when called, so it must run before any other call that could change
// `errno`.
std::string system_error_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

InstanceRendezvous::InstanceRendezvous(UniqueFd folder, std::filesystem::path link)
    : folder_(std::move(folder)), link_(std::move(link)), name_(link_.filename().string()) {}

support::Result<InstanceRendezvous> InstanceRendezvous::open(const std::filesystem::path& link) {
    // For example, "/run/x/app" passes, "app" has no parent, and "/run/x/" has no name.
    if (!link.has_filename() || !link.has_parent_path()) {
        return support::fail("the single-instance link needs a folder and a name: " + link.string());
    }
    // Creates the parent when it is missing and keeps its checked descriptor for the life of the
    // object.
    auto folder = private_folder(link.parent_path());
    if (!folder) return std::unexpected(folder.error());
    return InstanceRendezvous(std::move(*folder), link);
}

// The lock file sits beside the link: a link named "app" locks "app.lock".
std::string InstanceRendezvous::lock_name() const { return name_ + ".lock"; }

support::Result<std::optional<UniqueFd>> InstanceRendezvous::lock(std::chrono::steady_clock::time_point deadline) const {
    // `O_CREAT` lets the first start make the file, and `O_NOFOLLOW` refuses a symbolic link in
    // its place. Nothing here ever removes the file, so every start locks the same one.
    UniqueFd lock(::openat(folder_.get(), lock_name().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) return support::fail(system_error_text("open the single-instance lock"));
    // A start stuck while it holds the lock (stopped, say) keeps no other waiting for ever.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return support::fail(system_error_text("lock the single-instance lock"));
        const auto now = std::chrono::steady_clock::now();
        // A timeout is an empty optional, not an error, so the caller can tell it apart from a
        // failure. The descriptor closes on return, and the attempt is dropped.
        if (now >= deadline) return std::nullopt;
        // Never sleeps past the deadline: with 5 ms left, it sleeps 5 ms rather than 20.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryInterval, deadline - now));
    }
    // The lock stays held exactly as long as the returned descriptor stays open.
    return std::optional<UniqueFd>(std::move(lock));
}

support::Result<std::optional<std::filesystem::path>> InstanceRendezvous::published_socket() const {
    struct stat status{};
    // `AT_SYMLINK_NOFOLLOW` inspects the link itself. A missing link means no instance has
    // published a socket.
    if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return support::fail(system_error_text("inspect " + link_.string()));
    }
    if (!S_ISLNK(status.st_mode)) return support::fail("not a link: " + link_.string());
    std::vector<char> target(PATH_MAX);
    // `readlinkat` adds no terminating zero, so `size` alone gives the target's length.
    ssize_t size = ::readlinkat(folder_.get(), name_.c_str(), target.data(), target.size());
    if (size < 0) return support::fail(system_error_text("read " + link_.string()));
    const std::filesystem::path socket(std::string(target.data(), static_cast<std::size_t>(size)));
    // A relative target, or one too long to bind, counts as no instance rather than a failure, so
    // the caller goes on to publish its own socket.
    if (!socket.is_absolute() || socket.native().size() >= kSocketPathLimit) return std::nullopt;
    // The folder may since have been removed and made again by someone else:
    // only one of this user alone is followed.
    struct stat folder{};
    // `lstat` does not follow a link in the folder's place, so a link there fails the folder check
    // below.
    if (::lstat(socket.parent_path().c_str(), &folder) != 0) return std::nullopt;
    if (!check_private_folder(folder, socket.parent_path())) return std::nullopt;
    return socket;
}

// The candidates are the standard library's temporary folder, then "/tmp"; "/tmp" is added only
// when it is not already the first candidate.
support::Result<std::filesystem::path> InstanceRendezvous::new_socket_path() const {
    std::vector<std::filesystem::path> parents;
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (!error && temporary.is_absolute()) parents.push_back(temporary);
    if (parents.empty() || parents.front() != "/tmp") parents.emplace_back("/tmp");
    std::string failure = "the temporary folder's path is too long for a socket";
    for (const auto& parent : parents) {
        // The folder is named after the link's stem plus six X characters that `mkdtemp` replaces.
        // For example, link "app.link" in "/tmp" gives "/tmp/app-XXXXXX", and the socket becomes
        // "/tmp/app-Ab12Cd/socket".
        std::string folder = (parent / (link_.stem().string() + "-XXXXXX")).string();
        // The 1 is for the separator, and `>=` keeps room for the terminating zero:
        // "/tmp/app-XXXXXX" (15) + 1 + 6 = 22 passes.
        if (folder.size() + 1 + kSocketName.size() >= kSocketPathLimit) continue;
        // `mkdtemp` creates the folder with mode 0700 and rewrites the X characters in place in
        // `folder`'s buffer.
        if (::mkdtemp(folder.data()) == nullptr) {
            failure = system_error_text("create a private folder in " + parent.string());
            continue;
        }
        return std::filesystem::path(folder) / kSocketName;
    }
    // Holds the last `mkdtemp` error, or the length message when every candidate was too long.
    return support::fail(failure);
}

support::Result<void> InstanceRendezvous::publish(const std::filesystem::path& socket) const {
    // The link is written under a temporary name and then renamed over `name_`, so a reader sees
    // either the old target or the new one, never no link. A leftover from an interrupted publish
    // is removed first, because `symlinkat` will not overwrite an existing name.
    const std::string fresh = name_ + ".new";
    if (::unlinkat(folder_.get(), fresh.c_str(), 0) != 0 && errno != ENOENT) {
        return support::fail(system_error_text("remove " + (link_.parent_path() / fresh).string()));
    }
    if (::symlinkat(socket.c_str(), folder_.get(), fresh.c_str()) != 0) {
        return support::fail(system_error_text("link " + (link_.parent_path() / fresh).string()));
    }
    if (::renameat(folder_.get(), fresh.c_str(), folder_.get(), name_.c_str()) != 0) {
        // The message is built before the cleanup `unlinkat`, which could change `errno`.
        auto failed = support::fail(system_error_text("publish " + link_.string()));
        ::unlinkat(folder_.get(), fresh.c_str(), 0);
        return failed;
    }
    return {};
}

void InstanceRendezvous::withdraw(const std::filesystem::path& socket) const {
    // Without `O_CREAT`: if the lock file is missing, `lock` never ran here, and there is nothing
    // to withdraw.
    UniqueFd lock(::openat(folder_.get(), lock_name().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    // Does not wait: if a start holds the lock, the link is left for that start. The lock is
    // released when `lock` closes on return.
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;
    std::vector<char> target(PATH_MAX);
    ssize_t size = ::readlinkat(folder_.get(), name_.c_str(), target.data(), target.size());
    // Compares the link's raw target bytes with `socket`, so a link that another instance has
    // since published stays in place.
    if (size >= 0 && std::string_view(target.data(), static_cast<std::size_t>(size)) == socket.native()) {
        ::unlinkat(folder_.get(), name_.c_str(), 0);
    }
}

// The socket is unlinked first, because `rmdir` removes only an empty folder. Failures are
// ignored, for example when the socket is already gone.
void remove_socket_folder(const std::filesystem::path& socket) {
    ::unlink(socket.c_str());
    ::rmdir(socket.parent_path().c_str());
}

}  // namespace os
