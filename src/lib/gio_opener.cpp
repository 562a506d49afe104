/*
 * Opens a URL with the desktop's default handler through GIO, only in builds with GTK; a launch
 * failure becomes a failed result carrying GIO's own message.
 */
#if KV_WITH_GTK

#include "lib/gio_opener.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace kestrelvane {

namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

support::Result<void> GioOpener::open_url(std::string_view url) {
    const std::string text(url);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) return {};
    // Owning the GError frees it on every path; when the launch fails but leaves no error set, the
    // fixed text is reported instead.
    std::unique_ptr<GError, ErrorFree> error(raw);
    return support::fail(error ? error->message : "no default handler for the URL");
}

}  // namespace kestrelvane

#endif
