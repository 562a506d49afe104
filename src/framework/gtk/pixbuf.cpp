/*
 * Copies an Image's RGBA bytes into a GdkPixbuf with alpha, eight bits per channel.
 */
#include "framework/gtk/pixbuf.hpp"

#include <climits>

namespace framework::gtk {

ObjectRef<GdkPixbuf> pixbuf_of(const Image& image) {
    // Width is capped at INT_MAX / 4 so the stride width * 4 fits an int; a 2×2 image must carry
    // exactly 16 bytes.
    if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return {};
    }
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    return ObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace framework::gtk
