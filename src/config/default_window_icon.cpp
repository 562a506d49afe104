/*
 * Decodes the embedded PNG into a framework image. A decode failure becomes a logged warning and
 * an empty result, so callers go on without a window icon.
 */
#include "config/default_window_icon.hpp"

#include <string>

#include "config/embedded_assets.hpp"
#include "config/png_image.hpp"
#include "support/log.hpp"

namespace kestrelvane::config {

std::optional<framework::Image> load_window_icon(std::span<const std::uint8_t> png) {
    auto image = decode_png(png);
    if (!image) {
        support::log::warn("kestrelvane_desktop_lib",
                           "failed to load the default window icon from the application icon resource: " +
                               image.error().message);
        return std::nullopt;
    }
    // Moves the decoded pixels out of the result rather than copying the RGBA buffer.
    return std::move(*image);
}

std::optional<framework::Image> load_default_window_icon() {
    return load_window_icon(embedded::default_window_icon_png());
}

}  // namespace kestrelvane::config
