// The Windows program's own resources (src/app/kestrelvane_desktop.rc),
// linked into this test program as they are into the program.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "config/default_window_icon.hpp"
#include "os/win32/windows_api.hpp"
#include "testing/locations.hpp"

namespace program_icon_test {

constexpr int kApplicationIconGroup = 32512;

std::uint32_t little_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

TEST(ProgramIcon, GroupHoldsTheSixImagesOfTheIconFile) {
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(kApplicationIconGroup), MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    const auto* directory = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, found)));
    ASSERT_NE(directory, nullptr);
    ASSERT_GE(::SizeofResource(nullptr, found), 6u);
    // The group directory: reserved, type 1 (icon), count; then 14 bytes an image.
    ASSERT_EQ(little_endian(directory + 2, 2), 1u);
    const std::uint32_t count = little_endian(directory + 4, 2);
    ASSERT_EQ(count, 6u);
    ASSERT_EQ(::SizeofResource(nullptr, found), 6u + 14u * count);
    std::vector<unsigned> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = directory + 6 + 14 * i;
        sizes.push_back(entry[0] == 0 ? 256u : entry[0]);  // 0 stands for 256
        EXPECT_EQ(entry[0], entry[1]) << "square";
        EXPECT_EQ(little_endian(entry + 6, 2), 32u) << "bits per pixel of image " << i;
    }
    EXPECT_EQ(sizes, (std::vector<unsigned>{32, 16, 24, 48, 64, 256}));
}

// The 32-pixel image of icons/icon.ico as RGBA, top row first: its first
// entry, a 32-bit bitmap stored bottom row first in BGRA.
std::vector<std::uint8_t> icon_file_32_rgba() {
    std::ifstream in(std::string(test_locations::source_dir()) + "/icons/icon.ico", std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(file.size(), 22u);
    if (file.size() <= 22) return {};
    const std::uint8_t* entry = file.data() + 6;
    EXPECT_EQ(entry[0], 32);
    const std::uint32_t offset = little_endian(entry + 12, 4);
    const std::uint8_t* header = file.data() + offset;
    EXPECT_EQ(little_endian(header + 14, 2), 32u);
    const std::uint8_t* pixels = header + little_endian(header, 4);
    std::vector<std::uint8_t> rgba(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* bgra = pixels + ((31 - y) * 32 + x) * 4;
            std::uint8_t* out = rgba.data() + (y * 32 + x) * 4;
            out[0] = bgra[2];
            out[1] = bgra[1];
            out[2] = bgra[0];
            out[3] = bgra[3];
        }
    }
    return rgba;
}

TEST(ProgramIcon, IsTheDefaultWindowIcon) {
    // Wine's standard icon size, like that of Windows at 96 dpi.
    ASSERT_EQ(::GetSystemMetrics(SM_CXICON), 32);
    auto icon = kestrelvane::config::load_default_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    EXPECT_EQ(icon->rgba, icon_file_32_rgba());
}

}  // namespace program_icon_test
