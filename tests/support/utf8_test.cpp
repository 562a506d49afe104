/*
 * Table-driven checks of support::is_valid_utf8 and support::append_utf8_replacing_invalid. They
 * cover well-formed sequences of each length up to the largest code point, plus truncated,
 * overlong, surrogate, out-of-range and stray-continuation input.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsValidUtf8, WellFormedOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // U+D7FF and U+E000 sit just outside the surrogate range and U+10FFFF is the largest code
    // point. The encoded surrogates and F4 90 80 80, which is past U+10FFFF, are refused.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"plain ASCII\r\n", true},
        {"\xC3\xA9", true},              // U+00E9
        {"\xE2\x80\x94", true},          // U+2014
        {"\xE2\x80\xAF", true},          // U+202F
        {"\xED\x9F\xBF", true},          // U+D7FF
        {"\xEE\x80\x80", true},          // U+E000
        {"\xF0\x9F\x98\x80", true},      // U+1F600
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xC3", false},                 // cut short
        {"\xE2\x80", false},             // cut short
        {"a\xC3(", false},               // cut short inside the text
        {"\xC3\x28", false},             // bad continuation
        {"\xC0\xAF", false},             // overlong
        {"\xE0\x80\xAF", false},         // overlong
        {"\xF0\x80\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},         // U+D800
        {"\xED\xBF\xBF", false},         // U+DFFF
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xFF", false},
        {"\x80", false},                 // lone continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(support::is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    }
}

TEST(AppendUtf8ReplacingInvalid, OneReplacementPerMaximalSubpart) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Each U+FFFD stands for one maximal subpart. E2 80 is a valid start cut short, so it gives
    // one. In F0 80 80 AF the byte 80 cannot follow F0, so the lead and each of the three
    // following bytes are replaced separately, giving four. A NUL byte passes through unchanged.
    const Case cases[] = {
        {"", ""},
        {"plain \xC3\xA9\xF0\x9F\x98\x80", "plain \xC3\xA9\xF0\x9F\x98\x80"},
        {"\xFF", fffd},
        {"a\xC3(", "a" + fffd + "("},
        {"\xE2\x80", fffd},                                  // one cut-short sequence
        {"\xE2\x80z", fffd + "z"},
        {"\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd},     // overlong: nothing after the lead fits
        {"\xED\xA0\x80", fffd + fffd + fffd},                // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},     // above U+10FFFF
        {"ab\x80\x80", "ab" + fffd + fffd},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        // The function appends to its output rather than replacing it, so the leading "[" must
        // survive.
        std::string out = "[";
        support::append_utf8_replacing_invalid(out, c.bytes);
        EXPECT_EQ(out, "[" + c.text) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
