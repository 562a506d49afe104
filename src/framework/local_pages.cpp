/*
 * Decides which URLs are local-page requests and answers them from the asset provider.
 * serve_local_page parses the URL and checks its host. It percent-decodes the path into the asset
 * key, fetches the body and picks a content type from the key's extension. HTML pages get the
 * configured policy, with the asset's digests added to script-src. Refusals and missing files come
 * back as short plain-text bodies.
 */
#include "framework/local_pages.hpp"

#include <array>
#include <utility>

#include "framework/page_url.hpp"
#include "support/ascii_case.hpp"
#include "support/url/percent_encoding.hpp"

namespace framework {

namespace {

bool is_http(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// Hosts "<protocol>.localhost" of the protocols the framework registers.
bool is_protocol_host(std::string_view host) {
    // The second host is built on each call from kIpcScheme, so "ipc" gives "ipc.localhost".
    return host == kLocalHost || host == std::string(kIpcScheme) + ".localhost";
}

bool is_local_page_host(const PageUrl& url) {
    // Over the local scheme, only host "localhost" with no explicit port serves pages; over
    // http/https the port is never checked.
    if (url.scheme == kLocalScheme) return url.host == kLocalAuthority && !url.port;
    return is_http(url.scheme) && url.host == kLocalHost;
}

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

AssetResponse plain(int status, std::string body) {
    return AssetResponse{status, "text/plain", std::move(body), {}};
}

}  // namespace

std::string local_page_url(std::string_view path) {
    std::string url = std::string(kLocalScheme) + "://" + std::string(kLocalAuthority);
    if (!path.starts_with('/')) url += '/';
    url += path;
    return url;
}

bool is_local_page_request(std::string_view text) {
    auto url = parse_page_url(text);
    if (!url) return false;
    if (url->scheme == kLocalScheme) return true;
    // Broader than is_local_page_host: any URL of the local scheme counts whatever its host, and
    // so does an http/https URL to the ipc host. serve_local_page still answers such a URL with
    // 403 unless it names the page host.
    return is_http(url->scheme) && url->host && is_protocol_host(*url->host);
}

std::string mime_type_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    // Only the last path segment is searched for a dot, so "/a.b/file" has no extension. The
    // extension keeps its dot: "/img/Logo.PNG" gives ".PNG", which matches ".png"
    // case-insensitively and yields image/png.
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = name.substr(dot);
        for (const auto& [known, type] : kTypes) {
            if (support::equals_ascii_ci(extension, known)) return std::string(type);
        }
    }
    return "application/octet-stream";
}

// Splits the policy at ';', trims each directive, drops empty ones and rejoins them with "; ". For
// example, "default-src 'self';; script-src 'self' " with one source "'x'" becomes "default-src
// 'self'; script-src 'self' 'x'".
std::string csp_with_script_sources(std::string_view policy, const std::vector<std::string>& sources) {
    std::string out;
    std::string_view rest = policy;
    while (!rest.empty()) {
        auto end = rest.find(';');
        std::string_view directive = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (directive.empty()) continue;
        if (!out.empty()) out += "; ";
        out += directive;
        // Without a blank, name_end is npos and the whole directive is taken as its name. Every
        // directive so named gets the sources, whatever its case.
        auto name_end = directive.find_first_of(" \t");
        if (support::equals_ascii_ci(directive.substr(0, name_end), "script-src")) {
            for (const auto& source : sources) out += " " + source;
        }
    }
    return out;
}

AssetResponse serve_local_page(const AssetProvider* assets, std::string_view content_security_policy,
                               std::string_view text) {
    auto url = parse_page_url(text);
    if (!url || !is_local_page_host(*url)) return plain(403, "forbidden");
    // The URL is checked before the provider, so a foreign URL yields 403 even when there is no
    // provider.
    if (assets == nullptr) return plain(404, "not found");
    // The decoded path, leading slash included, is the key both for the body and for the digests.
    std::string key = support::url::percent_decode(url->path);
    auto body = assets->get(key);
    if (!body) return plain(404, "not found");
    AssetResponse response{200, mime_type_for_path(key), std::move(*body), {}};
    // Only an exact "text/html" type gets the header, which ".htm" files also have; an empty
    // policy adds no header at all.
    if (response.mime_type == "text/html" && !content_security_policy.empty()) {
        response.headers.emplace("Content-Security-Policy",
                                 csp_with_script_sources(content_security_policy, assets->csp_digests(key)));
    }
    return response;
}

}  // namespace framework
