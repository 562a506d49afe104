// IdnaTestV2.json of the web-platform-tests (UTS #46 conformance cases as the URL Standard runs
// them) through the domain-to-ASCII step. Only the cases listed in idna_known_differences.json
// may differ.
#include <string>

#include "support/url/idna.hpp"
#include "support/url/known_differences.hpp"

namespace {

TEST(IdnaTestV2, EveryCaseMatchesExceptListedUnicodeVersionDifferences) {
    const auto cases = url_test::load_wpt("IdnaTestV2.json");
    url_test::KnownDifferences known("IdnaTestV2.json");
    std::size_t checked = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        ++checked;
        const std::string input = c["input"];
        url_test::HostResult expected = c["output"].is_null() ? url_test::HostResult() : c["output"].get<std::string>();
        // UTS #46 alone turns "" into ""; the URL Standard refuses an empty result.
        if (expected && expected->empty()) expected.reset();
        known.check(input, expected, support::url::domain_to_ascii(input));
    }
    EXPECT_EQ(checked, 2671u);
    known.expect_all_seen();
}

}  // namespace
