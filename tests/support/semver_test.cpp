#include "support/semver.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/param_names.hpp"

namespace {

using support::compare_precedence;
using support::parse_semver;
using support::SemVer;

SemVer parsed(std::string_view text) {
    auto version = parse_semver(text);
    EXPECT_TRUE(version.has_value()) << text << ": " << version.error().message;
    return version.value_or(SemVer{});
}

TEST(SemVer, ReadsThePackageVersion) {
    const auto version = parsed("24.0.2");
    EXPECT_EQ(version, (SemVer{24, 0, 2, {}, {}}));
    EXPECT_EQ(version.core(), (support::Version{24, 0, 2}));
    EXPECT_EQ(to_string(version), "24.0.2");
}

TEST(SemVer, SplitsPreReleaseAndBuild) {
    EXPECT_EQ(parsed("1.0.0-x-y-z.--+b-1.0.007"), (SemVer{1, 0, 0, {"x-y-z", "--"}, {"b-1", "0", "007"}}));
    EXPECT_EQ(parsed("1.2.3+build-1-x"), (SemVer{1, 2, 3, {}, {"build-1-x"}}));
    EXPECT_EQ(parsed("18446744073709551615.0.1-0.0a.Z"),
              (SemVer{18446744073709551615u, 0, 1, {"0", "0a", "Z"}, {}}));
}

class SemVerRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(SemVerRoundTrip, PrintsWhatItRead) { EXPECT_EQ(to_string(parsed(GetParam())), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Valid, SemVerRoundTrip,
                         testing::Values("0.0.0", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
                                         "1.0.0-x-y-z.--", "1.0.0-alpha+001", "1.0.0+20130313144700",
                                         "1.0.0-beta+exp.sha.5114f85", "1.0.0+21AF26D3----117B344092BD",
                                         "24.1.0-beta.1", "24.0.2+build.7", "1.2.3----RC-SNAPSHOT.12.9.1--.12+788"),
                         param_names::spelled_text);

class SemVerRefuses : public testing::TestWithParam<const char*> {};

TEST_P(SemVerRefuses, Text) {
    auto version = parse_semver(GetParam());
    ASSERT_FALSE(version.has_value()) << to_string(*version);
    EXPECT_FALSE(version.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Invalid, SemVerRefuses,
                         testing::Values("", "1", "1.2", "1.2.3.4", "1..3", ".1.2", "1.2.", "01.2.3", "1.02.3",
                                         "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3-", "1.2.3+", "1.2.3-+b",
                                         "1.2.3-01", "1.2.3-a.01", "1.2.3-a..b", "1.2.3-a.", "1.2.3-a_b",
                                         "1.2.3+a..b", "1.2.3+a+b", "1.2.3+.", "1.2.3-\xC3\xA9", "-1.2.3",
                                         "+1.2.3", "1.-2.3", "1.2.a", "18446744073709551616.0.0",
                                         "1.2.3-rc 1"),
                         param_names::spelled_text);

TEST(SemVer, PrecedenceFollowsTheStandardsChain) {
    // The chain of semantic versioning 2.0.0, item 11, extended at both ends.
    const char* ascending[] = {"0.9.9",          "1.0.0-0",     "1.0.0-2",      "1.0.0-10",
                               "1.0.0-99999999999999999999999", "1.0.0-A",      "1.0.0-alpha",
                               "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",        "1.0.1-0",
                               "1.0.1",         "1.1.0",       "2.0.0",        "10.0.0"};
    const auto count = std::size(ascending);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            EXPECT_EQ(compare_precedence(parsed(ascending[i]), parsed(ascending[j])), i <=> j)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(SemVer, PrecedenceIgnoresBuildMetadata) {
    EXPECT_EQ(compare_precedence(parsed("1.0.0+a"), parsed("1.0.0+b")), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(parsed("1.0.0-rc.1+z"), parsed("1.0.0-rc.1")), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(parsed("1.0.0-rc.1+z"), parsed("1.0.0+a")), std::strong_ordering::less);
    EXPECT_NE(parsed("1.0.0+a"), parsed("1.0.0+b"));
}

TEST(SemVer, AlphanumericIdentifiersCompareAsAscii) {
    EXPECT_EQ(compare_precedence(parsed("1.0.0-Z"), parsed("1.0.0-a")), std::strong_ordering::less);
    EXPECT_EQ(compare_precedence(parsed("1.0.0--"), parsed("1.0.0-0a")), std::strong_ordering::less);
    EXPECT_EQ(compare_precedence(parsed("1.0.0-1a"), parsed("1.0.0-1")), std::strong_ordering::greater);
    EXPECT_EQ(compare_precedence(parsed("1.0.0-ab"), parsed("1.0.0-b")), std::strong_ordering::less);
}

}  // namespace
