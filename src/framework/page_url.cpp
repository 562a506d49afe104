/*
 * Copies scheme, host, port, path and query from the general URL parser into a PageUrl. The host
 * stays absent when the URL has none.
 */
#include "framework/page_url.hpp"

#include "support/url/url.hpp"

namespace framework {

std::optional<PageUrl> parse_page_url(std::string_view text) {
    auto url = support::url::parse(text);
    if (!url) return std::nullopt;
    PageUrl out;
    out.scheme = std::string(url->scheme());
    if (url->has_host()) out.host = std::string(url->hostname());
    out.port = url->port_number();
    out.path = std::string(url->pathname());
    if (auto query = url->query()) out.query = std::string(*query);
    return out;
}

}  // namespace framework
