// toascii.json of the web-platform-tests, run the way a page sees it: the input as the host of an
// https URL. Only the cases listed in idna_known_differences.json may differ.
#include <string>

#include "support/url/known_differences.hpp"
#include "support/url/url.hpp"

namespace {

TEST(ToAscii, EveryCaseMatchesExceptListedUnicodeVersionDifferences) {
    const auto cases = url_test::load_wpt("toascii.json");
    url_test::KnownDifferences known("toascii.json");
    std::size_t checked = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        ++checked;
        const std::string input = c["input"];
        const url_test::HostResult expected =
            c["output"].is_null() ? url_test::HostResult() : c["output"].get<std::string>();
        const auto url = support::url::parse("https://" + input + "/x");
        const url_test::HostResult actual = url ? url_test::HostResult(url->host()) : std::nullopt;
        known.check(input, expected, actual);
        if (url && actual == expected) {
            EXPECT_EQ(url->hostname(), *expected) << c["input"].dump();
            EXPECT_EQ(url->pathname(), "/x") << c["input"].dump();
            EXPECT_EQ(url->href(), "https://" + *expected + "/x") << c["input"].dump();
        }
    }
    EXPECT_EQ(checked, 87u);
    known.expect_all_seen();
}

}  // namespace
