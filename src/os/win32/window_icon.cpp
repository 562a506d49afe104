/*
 * Converts an icon resource into RGBA pixels for a window icon. icon_to_rgba takes the colour and
 * mask bitmaps from GetIconInfo, reads the colour bitmap as top-down 32-bit BGRA through a memory
 * device context, derives alpha from the mask when every alpha byte is zero, and then swaps blue
 * and red. load_icon_group loads one resource group at a requested size before converting.
 * load_default_window_icon picks the system's standard icon size and turns any failure into a
 * logged warning and an empty result.
 */
#include "os/win32/window_icon.hpp"

#include <utility>

#include "os/win32/handles.hpp"
#include "os/win32/system_error.hpp"
#include "support/log.hpp"

namespace os::win32 {
namespace {

constexpr std::string_view kIconLogTarget = "os::window_icon";

// The bitmap's pixels as 32-bit BGRA, top row first.
support::Result<std::vector<std::uint8_t>> read_bgra(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel, computed in size_t; a 32 by 32 icon takes 4096 bytes.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // GetDIBits returns the number of rows copied, so any count other than height is a failure.
    const int rows = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    if (rows != height) return support::fail("could not read the icon's pixels");
    return pixels;
}

bool has_any_alpha(const std::vector<std::uint8_t>& bgra) {
    // Starts at index 3, the alpha byte of each BGRA pixel; one nonzero alpha anywhere means the
    // icon carries its own transparency.
    for (std::size_t i = 3; i < bgra.size(); i += 4)
        if (bgra[i] != 0) return true;
    return false;
}

}  // namespace

support::Result<RgbaImage> icon_to_rgba(HICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return support::fail(last_os_error_text());
    // GetIconInfo hands over copies of both bitmaps.
    const UniqueBitmap color(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    if (!color) return support::fail("monochrome icons are not supported");

    BITMAP shape{};
    if (::GetObjectW(color.get(), sizeof(shape), &shape) == 0) return support::fail("could not read the icon's size");
    const int width = shape.bmWidth;
    const int height = shape.bmHeight;
    if (width <= 0 || height <= 0) return support::fail("the icon has no pixels");

    const UniqueDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return support::fail(last_os_error_text());
    auto pixels = read_bgra(dc.get(), color.get(), width, height);
    if (!pixels) return std::unexpected(pixels.error());

    if (!has_any_alpha(*pixels)) {
        // No alpha channel: a set mask bit marks a transparent pixel.
        if (!mask) return support::fail("the icon has neither alpha nor a mask");
        auto mask_pixels = read_bgra(dc.get(), mask.get(), width, height);
        if (!mask_pixels) return std::unexpected(mask_pixels.error());
        for (std::size_t i = 0; i < pixels->size(); i += 4) {
            // The mask is read as 32-bit colour, so a set mask bit shows as white: a mask pixel
            // (255,255,255) gives alpha 0, and (0,0,0) gives 255.
            const bool transparent = ((*mask_pixels)[i] | (*mask_pixels)[i + 1] | (*mask_pixels)[i + 2]) != 0;
            (*pixels)[i + 3] = transparent ? 0 : 255;
        }
    }

    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba = std::move(*pixels);
    // Swapping bytes 0 and 2 turns BGRA into RGBA: B=10, G=20, R=30, A=255 becomes 30, 20, 10,
    // 255.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

support::Result<RgbaImage> load_icon_group(HMODULE module, int group, int width, int height) {
    HANDLE loaded = ::LoadImageW(module, MAKEINTRESOURCEW(group), IMAGE_ICON, width, height, 0);
    if (loaded == nullptr) return support::fail(last_os_error_text());
    // The icon is destroyed when this returns; by then the pixels have been copied into the image.
    const UniqueIcon icon(static_cast<HICON>(loaded));
    return icon_to_rgba(icon.get());
}

std::optional<RgbaImage> load_default_window_icon() { return load_default_window_icon(::GetModuleHandleW(nullptr)); }

std::optional<RgbaImage> load_default_window_icon(HMODULE module) {
    // A metric of 0 asks for 32.
    const int width = icon_dimension(::GetSystemMetrics(SM_CXICON));
    const int height = icon_dimension(::GetSystemMetrics(SM_CYICON));
    auto image = load_icon_group(module, kApplicationIconGroup, width, height);
    if (!image) {
        support::log::warn(kIconLogTarget, "failed to load the default window icon from the application icon resource: " +
                                           image.error().message);
        return std::nullopt;
    }
    return std::move(*image);
}

}  // namespace os::win32
