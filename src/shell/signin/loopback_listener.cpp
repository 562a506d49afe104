/*
 * Opens the sign-in loopback listener by passing the shared backlog to the os layer.
 */
#include "shell/signin/loopback_listener.hpp"

namespace kestrelvane::shell::signin {

support::Result<BoundListener> open_loopback_listener() { return os::open_loopback_listener(LISTEN_BACKLOG); }

}  // namespace kestrelvane::shell::signin
