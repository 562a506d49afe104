/*
 * Decodes PNG bytes into an RGBA image through libpng's simplified API. A small RAII wrapper owns
 * the png_image state. The header is read first, then the output format is set to RGBA. Finally
 * the pixels are decoded into a buffer sized from that format.
 */
#include "config/png_image.hpp"

#include <png.h>

#include <cstring>
#include <string>

namespace kestrelvane::config {

namespace {

// Releases libpng's reader state on every path.
class PngReader {
public:
    PngReader() {
        // The simplified API needs a zeroed struct with its version field set before the first
        // read.
        std::memset(&image_, 0, sizeof image_);
        image_.version = PNG_IMAGE_VERSION;
    }
    ~PngReader() { png_image_free(&image_); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_image& image() { return image_; }
    // libpng writes a message into the struct on failure; an empty first character means none was
    // written.
    std::string error() const { return image_.message[0] ? image_.message : "unknown libpng error"; }

private:
    png_image image_;
};

}  // namespace

support::Result<framework::Image> decode_png(std::span<const std::uint8_t> bytes) {
    PngReader reader;
    auto& image = reader.image();
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return support::fail("not a PNG image: " + reader.error());
    }
    // Set after the header read and before PNG_IMAGE_SIZE, which depends on the format: a 128x128
    // RGBA image needs 65536 bytes.
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0) return support::fail("empty PNG image");

    framework::Image out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows are packed width*4 bytes apart, top row first.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        return support::fail("corrupt PNG image: " + reader.error());
    }
    return out;
}

}  // namespace kestrelvane::config
