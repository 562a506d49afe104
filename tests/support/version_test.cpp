/*
 * Checks parse_version against a table of texts and the Version each should give, or nullopt for
 * rejected text, and checks that Version orders by its three numbers. The table's cases expect one
 * or more leading lower-case 'v', any '-' or '+' suffix after three numbers to be ignored, leading
 * zeros to be accepted and numbers past the 64-bit range to be rejected. A second test tries each
 * Unicode white-space character at both ends and inside the text. The last test compares every
 * pair of an ascending list.
 */
#include "support/version.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/param_names.hpp"

namespace {

using support::parse_version;
using support::Version;

// The largest std::uint64_t; cases parse it in the major and patch places, and the same digits
// plus one must be rejected as overflow.
constexpr std::uint64_t max64 = 18446744073709551615u;

// One table row: the input text and the Version it must give, or nullopt when the text must be
// rejected.
struct VersionCase {
    std::string text;
    std::optional<Version> expected;
};

class ParseVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(ParseVersion, Reads) {
    // The quotes around the text keep leading or trailing white space visible in a failure
    // message.
    EXPECT_EQ(parse_version(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// Each case is named by spelling its text, so "1.2.3" becomes 1_2_3 and "v24.0.2" becomes v24_0_2;
// GoogleTest rejects duplicate names, so a new row must spell differently from every other row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseVersion,
    testing::Values(
        VersionCase{"24.0.2", Version{24, 0, 2}}, VersionCase{"v24.0.2", Version{24, 0, 2}},
        VersionCase{"vv24.0.2", Version{24, 0, 2}}, VersionCase{" 24.0.2\r\n", Version{24, 0, 2}},
        VersionCase{"V24.0.2", std::nullopt}, VersionCase{"v 24.0.2", std::nullopt},
        VersionCase{" v24.0.2 ", Version{24, 0, 2}}, VersionCase{"vV24.0.2", std::nullopt},
        VersionCase{"1.2.3-beta.1", Version{1, 2, 3}}, VersionCase{"1.2.3+build.7", Version{1, 2, 3}},
        VersionCase{"1.2.3-", Version{1, 2, 3}}, VersionCase{"1.2.3+", Version{1, 2, 3}},
        VersionCase{"1.2.3-x y\xFF", Version{1, 2, 3}}, VersionCase{"1.2.3+a-b", Version{1, 2, 3}},
        VersionCase{"1.2-3.4", std::nullopt}, VersionCase{"1.2", std::nullopt},
        VersionCase{"1.2.3.4", std::nullopt}, VersionCase{"1..3", std::nullopt}, VersionCase{"1.2.3.", std::nullopt},
        VersionCase{".1.2", std::nullopt}, VersionCase{"", std::nullopt}, VersionCase{"v", std::nullopt},
        VersionCase{"-1.2.3", std::nullopt}, VersionCase{"+1.2.3", std::nullopt},
        VersionCase{"1.2.3 -rc", std::nullopt}, VersionCase{"01.002.0003", Version{1, 2, 3}},
        VersionCase{"0.0.0", Version{0, 0, 0}},
        VersionCase{"18446744073709551615.0.0", Version{max64, 0, 0}},
        VersionCase{"0.0.18446744073709551615", Version{0, 0, max64}},
        VersionCase{"000018446744073709551615.0.0", Version{max64, 0, 0}},
        VersionCase{"18446744073709551616.0.0", std::nullopt},
        VersionCase{"0.99999999999999999999.0", std::nullopt}, VersionCase{"1.2.a", std::nullopt},
        VersionCase{"1.2.3a", std::nullopt}, VersionCase{"1. 2.3", std::nullopt},
        VersionCase{"1.2.0x3", std::nullopt},
        VersionCase{"\xEF\xBC\x91.\xEF\xBC\x92.\xEF\xBC\x93", std::nullopt},  // full-width digits
        VersionCase{"1.2.\xD9\xA3", std::nullopt},                            // Arabic-Indic digit three
        VersionCase{"\xE2\x80\x8B" "1.2.3", std::nullopt},                    // U+200B is not white space
        VersionCase{"\xEF\xBB\xBF" "1.2.3", std::nullopt},                    // nor is U+FEFF
        VersionCase{"1.2.3\x85", std::nullopt},                               // a lone byte, not U+0085
        VersionCase{std::string("1.2.3\0", 6), std::nullopt}),
    param_names::spelled_by<&VersionCase::text>);

// Each character is tried alone at both ends, repeated and mixed with an ASCII space, and then
// after the 'v' and between numbers, where it must cause rejection.
TEST(ParseVersion, TrimsEveryUnicodeWhiteSpaceCharacterAtBothEnds) {
    const char* spaces[] = {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680",
                            "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                            "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
                            "\u205F", "\u3000"};
    for (const char* space : spaces) {
        const std::string s(space);
        EXPECT_EQ(parse_version(s + "1.2.3"), (Version{1, 2, 3})) << "leading " << s;
        EXPECT_EQ(parse_version("1.2.3" + s), (Version{1, 2, 3})) << "trailing " << s;
        // The run on the right mixes the character with an ASCII space, so trimming must keep
        // going across different white-space characters, and the 'v' is only seen once they are
        // gone.
        EXPECT_EQ(parse_version(s + s + "v1.2.3" + s + " " + s), (Version{1, 2, 3})) << "both " << s;
        // Inside the text it is no white space to trim.
        EXPECT_EQ(parse_version("v" + s + "1.2.3"), std::nullopt) << "after v " << s;
        EXPECT_EQ(parse_version("1." + s + "2.3"), std::nullopt) << "inside " << s;
    }
}

// The list must stay strictly ascending and free of duplicates, because each pair's expected
// result comes from the order of the indexes.
TEST(Version, OrdersByMajorThenMinorThenPatch) {
    const Version ascending[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, max64}, {0, 1, 0}, {0, 1, 5},
                                 {1, 0, 0}, {1, 2, 3}, {2, 0, 0},     {max64, 0, 0}};
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            // Comparing with i <=> j demands a strong ordering; for example {0, 0, max64} must be
            // less than {0, 1, 0}, so a minor number outranks any patch number.
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j) << i << " vs " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
}

}  // namespace
