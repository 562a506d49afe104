/*
 * Checks three text validators by example. is_token takes explicit minimum and maximum lengths,
 * is_valid_state applies 22..128 bytes, and is_dns_label is driven by a table of labels. Each test
 * probes both bounds from inside and outside, and tries bytes just outside the accepted alphabet.
 */
#include "shell/signin/tokens.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrelvane::shell::signin {
namespace {

const std::string k43(43, 'a');

TEST(IsToken, AcceptsTheUrlSafeAlphabetWithinBothBounds) {
    // Eight edge characters of the alphabet plus 35 filler bytes make exactly 43, so both bounds
    // are met at once.
    EXPECT_TRUE(is_token("AZaz09-_" + std::string(35, 'x'), 43, 43));
    EXPECT_TRUE(is_token(std::string(22, 'Q'), 22, 128));
    EXPECT_TRUE(is_token(std::string(128, '-'), 22, 128));
}

TEST(IsToken, RefusesWrongLengthsAndForeignBytes) {
    // Each case is either one byte off in length (42 or 44) or exactly 43 bytes ending in a byte
    // outside the alphabet, so only the alphabet check can reject it. The last case reaches 43 as
    // 41 plus two non-ASCII bytes.
    const std::string cases[] = {
        std::string(42, 'a'),
        std::string(44, 'a'),
        std::string(42, 'a') + "=",
        std::string(42, 'a') + ".",
        std::string(42, 'a') + "+",
        std::string(42, 'a') + "/",
        std::string(42, 'a') + " ",
        std::string(41, 'a') + "\xC3\xA9",  // two bytes of one non-ASCII character
    };
    for (const auto& text : cases) EXPECT_FALSE(is_token(text, 43, 43)) << text;
}

TEST(IsValidState, BoundsAre22And128Bytes) {
    EXPECT_FALSE(is_valid_state(std::string(21, 'a')));
    EXPECT_TRUE(is_valid_state(std::string(22, 'a')));
    EXPECT_TRUE(is_valid_state(std::string(128, 'a')));
    EXPECT_FALSE(is_valid_state(std::string(129, 'a')));
    for (const char* bad : {".", " ", "=", "\xC3\xA9"}) {
        EXPECT_FALSE(is_valid_state(std::string(30, 'a') + bad)) << bad;
    }
}

TEST(IsDnsLabel, TableOfLabels) {
    struct Case {
        std::string text;
        bool ok;
    };
    // Accepted labels are 1..63 bytes of lowercase letters, digits and inner hyphens; uppercase,
    // dots, underscores, spaces and non-ASCII bytes are refused.
    const Case cases[] = {
        {"a", true},
        {"0123", true},
        {"ab--cd", true},
        {std::string(63, 'z'), true},
        {"", false},
        {"aBc", false},
        {"-abc", false},
        {"abc-", false},
        {"a.b", false},
        {"a_b", false},
        {"a b", false},
        {"caf\xC3\xA9", false},
        {std::string(64, 'z'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_dns_label(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace kestrelvane::shell::signin
