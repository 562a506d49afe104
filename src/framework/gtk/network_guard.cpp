/*
 * Builds content-blocker JSON that blocks http and https requests to the local-page host and to
 * the IPC scheme's .localhost host. It also maps an http(s) URL on the local host to its
 * local-scheme address.
 */
#include "framework/gtk/network_guard.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "framework/local_pages.hpp"
#include "framework/page_url.hpp"

namespace framework::gtk {

namespace {

// Only dots are escaped, so "a.localhost" becomes a\.localhost in the pattern.
std::string regex_escaped(std::string_view host) {
    std::string out;
    for (char c : host) {
        if (c == '.') out += '\\';
        out += c;
    }
    return out;
}

nlohmann::json block(std::string filter) {
    return {{"trigger", {{"url-filter", std::move(filter)}}}, {"action", {{"type", "block"}}}};
}

}  // namespace

std::string network_guard_rules() {
    const std::array<std::string, 2> hosts{std::string(kLocalHost), std::string(kIpcScheme) + ".localhost"};
    nlohmann::json rules = nlohmann::json::array();
    for (const auto& host : hosts) {
        const std::string name = regex_escaped(host);
        // The host ends at a port or the path; parsed URLs always carry a path.
        rules.push_back(block("^https?://" + name + "[:/]"));
        rules.push_back(block("^https?://[^/@]*@" + name + "[:/]"));
    }
    return rules.dump();
}

std::optional<std::string> local_scheme_equivalent(std::string_view text) {
    auto url = parse_page_url(text);
    // Any other scheme or host, or text that does not parse, gives nothing; the path and the query
    // carry over.
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host != kLocalHost) return std::nullopt;
    std::string local = local_page_url(url->path);
    if (url->query) local += "?" + *url->query;
    return local;
}

}  // namespace framework::gtk
