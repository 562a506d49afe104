#pragma once

#include <string_view>

#include "support/error.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::signin {

// Accepts only one of the hosted application's own sign-in addresses: the
// app origin, one of the three sign-in paths, exactly the expected query
// (`desktop_req`, and `workspace` on the SSO path), no credentials and no
// fragment. Answers the parsed URL, which is what the browser is given.
support::Result<support::url::Url> check_signin_url(const support::url::Url& app_origin, std::string_view text);

}  // namespace kestrelvane::shell::signin
