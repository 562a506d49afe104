#pragma once

// Where the starts of one user find the running instance: a symbolic link,
// in a folder only this user can write, to the instance's socket. The
// socket itself lives in a fresh private folder in the temporary folder: a
// socket path is short, and neither the temporary folder nor the session's
// runtime folder is the same for every start of the user.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "os/linux/unique_fd.hpp"
#include "support/error.hpp"

namespace os {

class InstanceRendezvous {
public:
    // Creates the link's folder when it is missing, and accepts it only as a
    // real folder of this user that nobody else can write.
    static support::Result<InstanceRendezvous> open(const std::filesystem::path& link);

    // Held while a start looks for the instance and publishes its own, so
    // that starts at the same time agree on one. Nothing when another start
    // still holds it at `deadline`.
    support::Result<std::optional<UniqueFd>> lock(std::chrono::steady_clock::time_point deadline) const;

    // The socket the link names, when it lies in a private folder of this
    // user; nothing when there is no link or it leads anywhere else. Fails
    // when something other than a link is in the link's place.
    support::Result<std::optional<std::filesystem::path>> published_socket() const;

    // A path for a new socket, in a fresh private folder with a name nobody
    // can guess: in the temporary folder, or in /tmp when that one's path is
    // too long for a socket.
    support::Result<std::filesystem::path> new_socket_path() const;

    // Points the link at `socket`, in one step. Under the lock only.
    support::Result<void> publish(const std::filesystem::path& socket) const;

    // Removes the link while it still names `socket` and no start holds the
    // lock; a start that holds it replaces the link anyway.
    void withdraw(const std::filesystem::path& socket) const;

    const std::filesystem::path& link() const { return link_; }

private:
    InstanceRendezvous(UniqueFd folder, std::filesystem::path link);
    std::string lock_name() const;

    UniqueFd folder_;
    std::filesystem::path link_;
    std::string name_;
};

// Removes a socket of this user and the private folder it was made in.
void remove_socket_folder(const std::filesystem::path& socket);

}  // namespace os
