// toascii.json of the web-platform-tests, run the way a page sees it: the input as the host of an
// https URL. Cases that libidn2 decides differently from UTS #46 are listed, each with its reason,
// in url_toascii_known_differences.json; an unlisted difference fails, and so does a listed one
// that no longer differs.
#include <map>
#include <set>
#include <string>

#include "support/url/url.hpp"
#include "support/url/wpt_data.hpp"
#include "testing/locations.hpp"

namespace {

std::string host_of(const std::string& input) {
    const auto url = support::url::parse("https://" + input + "/x");
    return url ? std::string(url->host()) : std::string("null");
}

TEST(ToAscii, MatchesExceptListedLibidn2Differences) {
    const auto cases = url_test::load_wpt("toascii.json");
    const auto listed = nlohmann::json::parse(
        url_test::read_text(std::string(test_locations::source_dir()) + "/tests/support/url_toascii_known_differences.json"));
    std::map<std::string, std::string> known;
    for (const auto& entry : listed) {
        ASSERT_TRUE(entry.contains("input") && entry.contains("reason")) << entry.dump();
        ASSERT_FALSE(entry["reason"].get<std::string>().empty()) << entry.dump();
        known.emplace(entry["input"], entry["reason"]);
    }
    std::set<std::string> seen;
    std::size_t checked = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        ++checked;
        const std::string input = c["input"];
        const std::string expected = c["output"].is_null() ? "null" : c["output"].get<std::string>();
        const std::string actual = host_of(input);
        const bool is_known = known.contains(input);
        seen.insert(input);
        if (actual == expected) {
            EXPECT_FALSE(is_known) << "listed as a difference but now matches: " << c["input"].dump();
        } else {
            EXPECT_TRUE(is_known) << c["input"].dump() << " gives " << actual << ", expected " << expected;
        }
    }
    EXPECT_EQ(checked, 43u);
    for (const auto& [input, reason] : known) {
        EXPECT_TRUE(seen.contains(input)) << "listed difference is not in toascii.json: " << input;
    }
}

}  // namespace
