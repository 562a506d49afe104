/*
 * Parses the browser-only routes document into a version and a list of path prefixes, rejecting
 * duplicate or missing top-level keys. A parse callback counts the top-level version and prefixes
 * keys as the parser meets them. This is needed because the parsed object keeps only one value per
 * key and could not reveal a duplicate.
 */
#include <limits>

#include "shell/nav_policy/nav_policy.hpp"
#include "support/json.hpp"

namespace kestrelvane::shell::nav_policy {

support::Result<BrowserOnlyRoutes> read_browser_only_routes(std::string_view text) {
    int version_seen = 0;
    int prefixes_seen = 0;
    auto count_keys = [&](int depth, support::Json::parse_event_t event, support::Json& parsed) {
        // Depth 1 means the outermost object's own keys, so nested keys with the same names are
        // not counted.
        if (depth == 1 && event == support::Json::parse_event_t::key) {
            if (parsed == "version") ++version_seen;
            if (parsed == "prefixes") ++prefixes_seen;
        }
        return true;
    };

    support::Json document;
    try {
        document = support::Json::parse(text, count_keys);
    } catch (const support::Json::parse_error& error) {
        return support::fail(error.what());
    }
    if (!document.is_object()) return support::fail("expected an object");
    if (version_seen > 1) return support::fail("duplicate field `version`");
    if (prefixes_seen > 1) return support::fail("duplicate field `prefixes`");
    if (version_seen == 0) return support::fail("missing field `version`");
    if (prefixes_seen == 0) return support::fail("missing field `prefixes`");

    const auto& version = document["version"];
    // The value must be stored as a non-negative integer no larger than 4294967295; 1.0 and -1 are
    // refused because neither is an unsigned number.
    if (!version.is_number_unsigned() || version.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return support::fail("`version` must be an unsigned 32-bit integer");
    }
    const auto& prefixes = document["prefixes"];
    if (!prefixes.is_array()) return support::fail("`prefixes` must be an array of strings");

    BrowserOnlyRoutes routes;
    routes.version = static_cast<std::uint32_t>(version.get<std::uint64_t>());
    for (const auto& prefix : prefixes) {
        if (!prefix.is_string()) return support::fail("`prefixes` must be an array of strings");
        routes.prefixes.push_back(prefix.get<std::string>());
    }
    return routes;
}

}  // namespace kestrelvane::shell::nav_policy
