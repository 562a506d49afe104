/*
 * Tests loading icon groups from the test program's resources into RGBA images with the top row
 * first and four bytes per pixel. Most tests compare pixels at chosen corners against the known
 * layout of the linked icons. Others cover which image size is picked, alpha taken from a mask,
 * the refusal of monochrome icons, and the error or warning record left by a failed load.
 */
#include "os/win32/window_icon.hpp"

#include <gtest/gtest.h>

#include <array>

#include "capturing_logger.hpp"
#include "test_icons.hpp"

namespace os::win32 {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

Pixel pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    // Row-major offset: pixel (x, y) begins at (y × width + x) × 4, so in a 32-wide image pixel
    // (1, 2) starts at byte 260.
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

HMODULE self() { return ::GetModuleHandleW(nullptr); }

TEST(IconDimension, ValuesBelowOneBecome32) {
    // Zero and negative sizes fall back to 32; any positive size is kept.
    EXPECT_EQ(icon_dimension(-7), 32);
    EXPECT_EQ(icon_dimension(0), 32);
    EXPECT_EQ(icon_dimension(1), 1);
    EXPECT_EQ(icon_dimension(48), 48);
}

// The pattern's 32-pixel image: red | transparent over a blue half at alpha 128.
void expect_pattern_32(const RgbaImage& image) {
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 32u);
    ASSERT_EQ(image.rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(pixel(image, 0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 15, 15), (Pixel{255, 0, 0, 255}));
    // Only alpha is checked in the transparent quarter, whose colour bytes the test leaves open.
    EXPECT_EQ(pixel(image, 16, 0)[3], 0);
    EXPECT_EQ(pixel(image, 31, 15)[3], 0);
    EXPECT_EQ(pixel(image, 0, 16), (Pixel{0, 0, 255, 128}));
    EXPECT_EQ(pixel(image, 31, 31), (Pixel{0, 0, 255, 128}));
}

TEST(LoadIconGroup, ConvertsToRgbaTopRowFirstKeepingAlpha) {
    auto image = load_icon_group(self(), kv_win32_test::kPatternIcon, 32, 32);
    ASSERT_TRUE(image) << image.error().message;
    expect_pattern_32(*image);
}

TEST(LoadIconGroup, PicksTheImageOfTheSizeAskedFor) {
    struct Case {
        int size;
        Pixel colour;
    };
    for (const auto& c : {Case{16, {0, 255, 0, 255}}, Case{48, {255, 255, 0, 255}}}) {
        auto image = load_icon_group(self(), kv_win32_test::kPatternIcon, c.size, c.size);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(c.size));
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(c.size));
        EXPECT_EQ(pixel(*image, 0, 0), c.colour);
        // Opposite corners share the colour of the entry at that size, so the whole image came
        // from that entry.
        EXPECT_EQ(pixel(*image, c.size - 1, c.size - 1), c.colour);
    }
}

TEST(LoadIconGroup, IconWithoutAlphaTakesItFromItsMask) {
    auto image = load_icon_group(self(), kv_win32_test::kNoAlphaIcon, 32, 32);
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->width, 32u);
    ASSERT_EQ(image->height, 32u);
    // With no alpha channel, the mask decides: the top eight rows are transparent, the rest
    // opaque.
    EXPECT_EQ(pixel(*image, 0, 0)[3], 0);
    EXPECT_EQ(pixel(*image, 31, 7)[3], 0);
    EXPECT_EQ(pixel(*image, 0, 8), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*image, 31, 31), (Pixel{255, 0, 0, 255}));
}

TEST(LoadIconGroup, RefusesMonochromeIcons) {
    auto image = load_icon_group(self(), kv_win32_test::kMonochromeIcon, 32, 32);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "monochrome icons are not supported");
}

TEST(LoadIconGroup, MissingGroupFailsWithTheSystemError) {
    auto image = load_icon_group(self(), 4242, 32, 32);
    ASSERT_FALSE(image);
    // Only the "(os error " part is fixed, not the system text around it.
    EXPECT_NE(image.error().message.find("(os error "), std::string::npos) << image.error().message;
}

TEST(LoadIconGroup, ProductIconKeepsItsTransparency) {
    for (int size : {16, 32, 256}) {
        auto image = load_icon_group(self(), kv_win32_test::kProductIcon, size, size);
        ASSERT_TRUE(image) << size << ": " << image.error().message;
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(size));
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(size));
        bool transparent = false;
        bool opaque = false;
        // Visits the alpha bytes only, at offsets 3, 7, 11 and so on.
        for (std::size_t i = 3; i < image->rgba.size(); i += 4) {
            transparent |= image->rgba[i] == 0;
            opaque |= image->rgba[i] == 255;
        }
        // Each size needs at least one fully transparent and one fully opaque pixel.
        EXPECT_TRUE(transparent) << size;
        EXPECT_TRUE(opaque) << size;
    }
}

TEST(LoadDefaultWindowIcon, LoadsGroup32512AtTheSystemIconSize) {
    // Wine's standard icon size, like that of Windows at 96 dpi.
    ASSERT_EQ(icon_dimension(::GetSystemMetrics(SM_CXICON)), 32);
    ASSERT_EQ(icon_dimension(::GetSystemMetrics(SM_CYICON)), 32);
    kv_win32_test::ScopedCapture capture;
    auto image = load_default_window_icon();
    ASSERT_TRUE(image);
    expect_pattern_32(*image);
    // A successful load writes no log record.
    EXPECT_TRUE(capture.records().empty());
}

TEST(LoadDefaultWindowIcon, MissingResourceGivesNoIconAndAWarning) {
    kv_win32_test::ScopedCapture capture;
    // A system library with no icon group 32512.
    auto image = load_default_window_icon(::GetModuleHandleW(L"bcrypt.dll"));
    // The failure gives no image and exactly one warning, whose text starts with a fixed prefix
    // and carries the system error.
    EXPECT_FALSE(image);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, support::log::Level::Warn);
    const std::string prefix = "failed to load the default window icon from the application icon resource: ";
    ASSERT_EQ(records[0].message.rfind(prefix, 0), 0u) << records[0].message;
    EXPECT_NE(records[0].message.find("(os error "), std::string::npos) << records[0].message;
}

}  // namespace
}  // namespace os::win32
