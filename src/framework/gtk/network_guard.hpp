#pragma once

// Keeps the local-page host off the network. A page that names
// http(s)://app.localhost (any port) could otherwise reach whatever listens
// on loopback and be trusted as a local page. Navigations are answered by
// the navigation decision; every other request (scripts, images, fetch,
// frames the decision cannot tell apart) is blocked by a content filter.

#include <optional>
#include <string>
#include <string_view>

namespace framework::gtk {

// Content-blocker rules (WebKit's JSON rule format) that block every request
// over http or https to the local-page host and the other protocol hosts.
std::string network_guard_rules();

// The local-page scheme address of a ServeLocally URL on the local-page
// host: same path and query. Nothing for any other URL.
std::optional<std::string> local_scheme_equivalent(std::string_view url);

}  // namespace framework::gtk
