#pragma once

// The files compiled into the program by the build step (tools/embed_assets.py,
// wired in cmake/KvAssets.cmake).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrelvane::config::embedded {

struct EmbeddedPage {
    std::string_view key;                 // "/" + file name
    const std::uint8_t* brotli = nullptr; // compressed bytes
    std::size_t size = 0;                 // decompressed size
    std::size_t brotli_size = 0;
};

// The local pages, in build order.
std::span<const EmbeddedPage> pages();

// CSP source expressions of the scripts among the pages, in page order.
std::span<const std::string_view> script_digests();

// browser_only_routes.json, stored as it is.
std::span<const std::uint8_t> browser_only_routes_json();

// icons/128x128.png, the default window icon on Linux.
std::span<const std::uint8_t> default_window_icon_png();

}  // namespace kestrelvane::config::embedded
