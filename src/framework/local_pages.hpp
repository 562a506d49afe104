#pragma once

// The local-page protocol: where the embedded pages live and how a request
// for them is answered. A request for the local-page host, over the
// local-page scheme or over http/https on any port, is answered from the
// asset provider or refused; it never reaches the network.

#include <string>
#include <string_view>

#include "framework/asset_provider.hpp"
#include "framework/backend.hpp"

namespace framework {

// Scheme of the local pages: "app://localhost/index.html".
inline constexpr std::string_view kLocalScheme = "app";
inline constexpr std::string_view kLocalAuthority = "localhost";
// Host of the local pages over http and https: "app.localhost".
inline constexpr std::string_view kLocalHost = "app.localhost";
// The protocol that carries page commands; "ipc.localhost" over http.
inline constexpr std::string_view kIpcScheme = "ipc";

// "app://localhost/" + path (a leading "/" in the path is not doubled).
std::string local_page_url(std::string_view path);

// True for the local-page scheme and for http/https URLs whose host is the
// local-page host or another registered protocol + ".localhost", any port.
bool is_local_page_request(std::string_view url);

// Content type implied by the extension of a path.
std::string mime_type_for_path(std::string_view path);

// `policy` with each source added to its script-src directive; a policy
// without one is left as it is (default-src then governs scripts).
std::string csp_with_script_sources(std::string_view policy, const std::vector<std::string>& sources);

// The answer for a local-page URL: the decompressed file with its type; HTML
// pages carry the policy with their digests. 404 when there is no such file,
// 403 when the URL is not a local-page URL.
AssetResponse serve_local_page(const AssetProvider* assets, std::string_view content_security_policy,
                               std::string_view url);

}  // namespace framework
