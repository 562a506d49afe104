/*
 * Checks a URL before it is handed to the browser. It must parse, share the app origin's scheme,
 * host and effective port, carry no credentials or fragment, use one of the sign-in paths, and
 * hold exactly the expected query parameters. Each failure answers with a short reason text.
 */
#include "shell/signin/signin_url.hpp"

#include <optional>

#include "shell/signin/tokens.hpp"
#include "support/url/form_urlencoded.hpp"

namespace kestrelvane::shell::signin {
namespace {

enum class PathKind { Sso, OAuth };

std::optional<PathKind> sign_in_path_kind(std::string_view path) {
    if (path == "/api/auth/sso/authorize") return PathKind::Sso;
    if (path == "/api/v1/auth/oauth/microsoft" || path == "/api/v1/auth/oauth/google") return PathKind::OAuth;
    return std::nullopt;
}

std::optional<std::uint16_t> effective_port(const support::url::Url& url) {
    if (auto port = url.port_number()) return port;
    return support::url::default_port(url.scheme());
}

bool same_app_origin(const support::url::Url& url, const support::url::Url& app_origin) {
    return url.scheme() == app_origin.scheme() && url.hostname() == app_origin.hostname() &&
           effective_port(url) == effective_port(app_origin) && url.username().empty() && url.password().empty() &&
           !url.fragment().has_value();
}

}  // namespace

support::Result<support::url::Url> check_signin_url(const support::url::Url& app_origin, std::string_view text) {
    auto url = support::url::parse(text);
    if (!url) return support::fail("invalid url");
    if (!same_app_origin(*url, app_origin)) return support::fail("not the app origin");

    const auto kind = sign_in_path_kind(url->pathname());
    if (!kind) return support::fail("not a sign-in path");

    bool workspace_seen = false;
    bool desktop_req_seen = false;
    // Each name is accepted once; a repeat, an invalid value, workspace on an OAuth path, or any
    // other name fails. A missing query decodes as empty and yields no pairs.
    for (const auto& [name, value] : support::url::decode_form_urlencoded(url->query().value_or(""))) {
        if (name == "workspace" && *kind == PathKind::Sso && !workspace_seen && is_dns_label(value)) {
            workspace_seen = true;
        } else if (name == "desktop_req" && !desktop_req_seen && is_token(value, kTokenLength, kTokenLength)) {
            desktop_req_seen = true;
        } else {
            return support::fail("unexpected parameter");
        }
    }
    // With no query at all, desktop_req is absent and this fails.
    if (!desktop_req_seen || (*kind == PathKind::Sso && !workspace_seen)) return support::fail("missing parameter");
    return std::move(*url);
}

}  // namespace kestrelvane::shell::signin
