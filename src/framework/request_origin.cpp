/*
 * Sorts a page URL into a local origin, for the framework's own pages, or a remote origin that
 * keeps the URL text.
 */
#include "framework/app_core.hpp"
#include "framework/local_pages.hpp"
#include "framework/page_url.hpp"

namespace framework::detail {

RequestOrigin request_origin(std::string_view text) {
    auto url = parse_page_url(text);
    if (url) {
        const bool http = url->scheme == "http" || url->scheme == "https";
        if (http && url->host &&
            (*url->host == kLocalHost || *url->host == std::string(kIpcScheme) + ".localhost")) {
            return RequestOrigin::local();
        }
        // The local scheme counts only with the local authority as host and no port; with a port
        // it is remote.
        if (url->scheme == kLocalScheme && url->host == kLocalAuthority && !url->port) {
            return RequestOrigin::local();
        }
    }
    return RequestOrigin::remote(std::string(text));
}

}  // namespace framework::detail
