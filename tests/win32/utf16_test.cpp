/*
 * Checks conversion between UTF-8 and UTF-16. to_utf16 refuses invalid UTF-8, from_utf16_lossy
 * swaps unpaired surrogates for replacement characters and from_utf16_strict gives nullopt on
 * them. Valid text, embedded NUL included, must survive all three conversions unchanged.
 */
#include "os/win32/utf16.hpp"

#include <gtest/gtest.h>

namespace os::win32 {
namespace {

struct RoundTrip {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

class Utf16RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Utf16RoundTrip, ConvertsBothWays) {
    const auto& c = GetParam();
    auto wide = to_utf16(c.utf8);
    ASSERT_TRUE(wide) << wide.error().message;
    EXPECT_EQ(*wide, c.utf16);
    EXPECT_EQ(from_utf16_lossy(c.utf16), c.utf8);
    // Lossy and strict conversion must agree on valid input.
    EXPECT_EQ(from_utf16_strict(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16RoundTrip,
    testing::Values(RoundTrip{"empty", "", L""}, RoundTrip{"ascii", "Manual", L"Manual"},
                    RoundTrip{"latin", "Gr\xC3\xBC\xC3\x9F" "e", L"Gr\u00FC\u00DFe"},
                    RoundTrip{"cjk", "\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
                    RoundTrip{"astral", "\xF0\x9F\x8E\x89", L"\xD83C\xDF89"},
                    RoundTrip{"embedded_nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16, RefusesInvalidUtf8) {
    for (std::string bad : {std::string("\xFF"), std::string("ab\xC3"), std::string("\xED\xA0\x80")}) {
        auto wide = to_utf16(bad);
        ASSERT_FALSE(wide);
        EXPECT_EQ(wide.error().message, "text is not valid UTF-8");
    }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(from_utf16_lossy(std::wstring{L'a', wchar_t(0xD800), L'b'}), "a" + replacement + "b");
    // Lone surrogates at the start, middle and end are each replaced, so no position is handled
    // differently.
    EXPECT_EQ(from_utf16_lossy(std::wstring{wchar_t(0xDC00)}), replacement);
    EXPECT_EQ(from_utf16_lossy(std::wstring{L'x', wchar_t(0xDBFF)}), "x" + replacement);
}

TEST(Utf16, StrictConversionRefusesUnpairedSurrogates) {
    EXPECT_EQ(from_utf16_strict(std::wstring{L'a', wchar_t(0xD800), L'b'}), std::nullopt);
    // A low surrogate followed by a high one is not a pair; the order matters.
    EXPECT_EQ(from_utf16_strict(std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}), std::nullopt);
}

}  // namespace
}  // namespace os::win32
