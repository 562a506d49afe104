#pragma once

// The default window icon: the program's own icon resource as RGBA pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "os/win32/windows_api.hpp"
#include "support/error.hpp"

namespace os::win32 {

// 8 bits a channel, top row first.
struct RgbaImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// The resource id of the application's icon group.
inline constexpr int kApplicationIconGroup = 32512;

// The size asked for from a system metric: values below 1 become 32.
constexpr int icon_dimension(int metric) { return metric < 1 ? 32 : metric; }

// The icon's pixels, keeping its transparency; an icon without any alpha
// takes it from its mask. Monochrome icons are refused.
support::Result<RgbaImage> icon_to_rgba(HICON icon);

// Loads icon group `group` of `module` at the given size and converts it.
support::Result<RgbaImage> load_icon_group(HMODULE module, int group, int width, int height);

// The program's icon group 32512 at the system's standard icon size; absent,
// after a Warn record, when it cannot be loaded.
std::optional<RgbaImage> load_default_window_icon();

// The same from the resources of `module`.
std::optional<RgbaImage> load_default_window_icon(HMODULE module);

}  // namespace os::win32
