/*
 * Tests the window and bundle icons. It covers the default window icon decoded from the embedded
 * PNG, the warning logged when an icon cannot be decoded, the size of each bundled PNG, the header
 * and directory of the Windows .ico file, and the length field of the .icns file. read_file loads
 * files from the source tree, pixel indexes a decoded RGBA buffer, and le16/le32 parse the
 * little-endian ICO fields by hand. The warning test installs a capturing logger globally and
 * removes it before reading what was captured.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/default_window_icon.hpp"
#include "config/png_image.hpp"
#include "support/log.hpp"
#include "testing/locations.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::config {
namespace {

// A missing file leaves the stream failed and the iterator range empty, so the result is an empty
// vector, which EveryConfiguredIconExists treats as absent.
std::vector<std::uint8_t> read_file(const std::string& relative) {
    std::ifstream in(std::string(test_locations::source_dir()) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::array<std::uint8_t, 4> pixel(const framework::Image& image, std::uint32_t x, std::uint32_t y) {
    // Row-major, 4 bytes per pixel: (20, 64) in a 128-wide image starts at (64 * 128 + 20) * 4 =
    // 32848. The size_t cast keeps the product from overflowing 32 bits.
    const auto at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

class CapturingLogger : public support::log::Logger {
public:
    void write(const support::log::Record& record) override {
        // The lock lets records arrive from any thread while the logger is installed.
        std::lock_guard lock(mutex);
        records.emplace_back(record.level, std::string(record.message));
    }
    std::mutex mutex;
    std::vector<std::pair<support::log::Level, std::string>> records;
};

// The mark: transparent corners, a dark square, an accent dot in the middle.
TEST(DefaultWindowIcon, IsTheEmbeddedMark) {
    auto icon = load_default_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 128u);
    EXPECT_EQ(icon->height, 128u);
    ASSERT_EQ(icon->rgba.size(), 128u * 128u * 4u);
    // The corner pixels are fully transparent.
    EXPECT_EQ(pixel(*icon, 0, 0)[3], 0);
    EXPECT_EQ(pixel(*icon, 127, 127)[3], 0);
    EXPECT_EQ(pixel(*icon, 20, 64), (std::array<std::uint8_t, 4>{0x0f, 0x14, 0x19, 0xff}));
    EXPECT_EQ(pixel(*icon, 64, 64), (std::array<std::uint8_t, 4>{0x5e, 0xea, 0xd0, 0xff}));
    // The embedded icon must equal what the same load path produces from the 128x128 PNG on disk.
    EXPECT_EQ(icon, load_window_icon(read_file("icons/128x128.png")));
}

TEST(DefaultWindowIcon, AnUndecodableIconIsAbsentWithAWarning) {
    auto logger = std::make_shared<CapturingLogger>();
    support::log::install(logger);
    auto png = read_file("icons/32x32.png");
    // Cutting the file in half keeps a valid signature but loses the image data, a different
    // failure from the empty and the non-PNG inputs.
    png.resize(png.size() / 2);
    const std::vector<std::vector<std::uint8_t>> inputs = {{}, {'n', 'o', 't'}, png};
    for (const auto& input : inputs) EXPECT_FALSE(load_window_icon(input));
    // Uninstalling before the checks means no further writes reach the vector while it is read.
    support::log::install(nullptr);
    // Each failed input logs exactly one warning.
    ASSERT_EQ(logger->records.size(), inputs.size());
    for (const auto& [level, message] : logger->records) {
        EXPECT_EQ(level, support::log::Level::Warn);
        EXPECT_TRUE(message.starts_with("failed to load the default window icon from the application icon resource: "))
            << message;
    }
}

struct PngCase {
    std::string path;
    std::uint32_t side;
};

// gtest prints the parameter with this function, so failure output and test names show the path.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.path; }

class BundlePng : public ::testing::TestWithParam<PngCase> {};

TEST_P(BundlePng, DecodesAtItsSize) {
    auto image = decode_png(read_file(GetParam().path));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, GetParam().side);
    EXPECT_EQ(image->height, GetParam().side);
    // The centre pixel of every bundled size is opaque.
    EXPECT_EQ(pixel(*image, GetParam().side / 2, GetParam().side / 2)[3], 0xff);
}

INSTANTIATE_TEST_SUITE_P(Icons, BundlePng, ::testing::Values(
    PngCase{"icons/16x16.png", 16}, PngCase{"icons/24x24.png", 24}, PngCase{"icons/32x32.png", 32},
    PngCase{"icons/48x48.png", 48}, PngCase{"icons/64x64.png", 64}, PngCase{"icons/128x128.png", 128},
    PngCase{"icons/128x128@2x.png", 256}),
    param_names::by<&PngCase::path>);

// The first byte is the low one; b[at + 1] is promoted to int before the shift.
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le16(b, at) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}

// Six 32-bit images of 32, 16, 24, 48, 64 and 256 pixels, in that order.
TEST(BundleIcons, WindowsIconHoldsTheSixSizesInOrder) {
    const auto ico = read_file("icons/icon.ico");
    // A 6-byte header plus six 16-byte directory entries.
    ASSERT_GE(ico.size(), 6u + 6u * 16u);
    // ICO header: reserved word 0, type 1 for an icon, then the image count.
    EXPECT_EQ(le16(ico, 0), 0);
    EXPECT_EQ(le16(ico, 2), 1);
    ASSERT_EQ(le16(ico, 4), 6);
    const std::uint32_t sides[] = {32, 16, 24, 48, 64, 256};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t entry = 6 + 16 * i;
        // In an ICO entry a width byte of 0 stands for 256.
        EXPECT_EQ(ico[entry] == 0 ? 256u : ico[entry], sides[i]);
        EXPECT_EQ(le16(ico, entry + 6), 32) << "bits per pixel";
        // Offset (field at 12) plus byte size (field at 8) must stay within the file. The size_t
        // cast keeps the sum from wrapping in 32 bits.
        EXPECT_LE(static_cast<std::size_t>(le32(ico, entry + 12)) + le32(ico, entry + 8), ico.size());
    }
}

TEST(BundleIcons, EveryConfiguredIconExists) {
    for (auto path : BUNDLE_ICONS) EXPECT_FALSE(read_file(std::string(path)).empty()) << path;
    const auto icns = read_file("icons/icon.icns");
    ASSERT_GE(icns.size(), 8u);
    // An icns file starts with the tag "icns" followed by its total length as a big-endian 32-bit
    // value.
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    // The first byte is widened to uint32 before the 24-bit shift, so a high bit cannot make the
    // shifted value negative.
    EXPECT_EQ((std::uint32_t{icns[4]} << 24 | icns[5] << 16 | icns[6] << 8 | icns[7]), icns.size());
}

}  // namespace
}  // namespace kestrelvane::config
