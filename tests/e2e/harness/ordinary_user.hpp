#pragma once

// A test program run by root (as CI runs them) that must meet the file
// permissions an ordinary user meets. It runs again as an ordinary user of a
// user namespace of its own, with no capabilities there, while everything
// outside (the virtual display, the session bus) still sees root; its own
// files are root's outside. The first run stays outside as root: it gives
// the test's files to root of the namespace or to another user, and removes
// them, when asked, and ends with the status of the run inside.

#include <sys/types.h>

#include <filesystem>
#include <memory>

#include "support/error.hpp"

namespace e2e {

class OrdinaryUser {
public:
    // This process inside the namespace.
    static constexpr uid_t kUser = 1000;

    enum class Owner {
        Root,       // root of the namespace (a user id of its own outside)
        OtherUser,  // another local user, as fwtest::OtherUserProcess plays one
    };

    // In the run inside the namespace, the helper outside. A run as root
    // does not return: it starts the run inside and helps it until it ends.
    // Nothing when the process is not root: it is an ordinary user already,
    // and nobody can give its files away. Call before the test starts
    // anything that a second run would start again.
    static support::Result<std::unique_ptr<OrdinaryUser>> enter();
    ~OrdinaryUser();

    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // Gives `path` and everything beneath it (links themselves) to `owner`;
    // `path` then gets `mode`.
    support::Result<void> give(const std::filesystem::path& path, Owner owner, mode_t mode) const;
    // Removes `path` and everything beneath it, whoever owns it.
    support::Result<void> remove(const std::filesystem::path& path) const;

    // What the helper is asked (defined beside it).
    struct Request;

private:
    explicit OrdinaryUser(int channel) : channel_(channel) {}
    support::Result<void> ask(const Request& request) const;

    int channel_ = -1;  // to the helper
};

}  // namespace e2e
