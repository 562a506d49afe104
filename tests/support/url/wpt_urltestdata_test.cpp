// Every case of the web-platform-tests urltestdata.json: parse results and each component.
#include <string>
#include <vector>

#include "support/url/form_urlencoded.hpp"
#include "support/url/url.hpp"
#include "support/url/wpt_data.hpp"

namespace {

using support::url::Url;

// Collects one message per mismatch so that every mismatch is reported at the end instead of the
// run stopping at the first one.
struct Outcome {
    std::size_t checked = 0;
    std::vector<std::string> failures;
};

std::string describe(const nlohmann::json& c) {
    return c["input"].dump() + " against " + c["base"].dump();
}

// A base that fails to parse is recorded and ends the case. Otherwise the input is parsed against
// that base, or with no base when the case's base is null.
void check_case(const nlohmann::json& c, Outcome& outcome) {
    ++outcome.checked;
    const std::string input = c["input"];
    std::optional<Url> base;
    if (!c["base"].is_null()) {
        auto parsed_base = support::url::parse(c["base"].get<std::string>());
        if (!parsed_base) {
            outcome.failures.push_back(describe(c) + ": base does not parse");
            return;
        }
        base = *parsed_base;
    }
    const auto url = support::url::parse(input, base ? &*base : nullptr);
    // A case marked failure only requires that parsing fails; no components are compared.
    if (c.value("failure", false)) {
        if (url) outcome.failures.push_back(describe(c) + ": parsed as " + std::string(url->href()));
        return;
    }
    if (!url) {
        outcome.failures.push_back(describe(c) + ": failed with " + url.error().message);
        return;
    }
    const std::pair<const char*, std::string_view> components[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},
    };
    // Every component is compared rather than stopping at the first difference, so one case can
    // add several failures.
    for (const auto& [name, actual] : components) {
        const std::string expected = c[name];
        if (actual != expected) {
            outcome.failures.push_back(describe(c) + ": " + name + " is " + std::string(actual) + ", expected " +
                                       expected);
        }
    }
    // Origin is checked only for cases that list one.
    if (c.contains("origin") && url->origin().serialize() != c["origin"].get<std::string>()) {
        outcome.failures.push_back(describe(c) + ": origin is " + url->origin().serialize() + ", expected " +
                                   c["origin"].get<std::string>());
    }
    if (c.contains("searchParams")) {
        // The expected text is the pairs re-serialised; decoding both must give the same pairs.
        const auto query = url->query().value_or("");
        if (support::url::decode_form_urlencoded(query) !=
            support::url::decode_form_urlencoded(c["searchParams"].get<std::string>())) {
            outcome.failures.push_back(describe(c) + ": searchParams differ");
        }
    }
}

// Non-object entries are skipped. 891 is the expected number of object cases, so a changed data
// file shows up as a failure.
TEST(UrlTestData, EveryCaseMatches) {
    const auto cases = url_test::load_wpt("urltestdata.json");
    Outcome outcome;
    for (const auto& c : cases) {
        if (c.is_object()) check_case(c, outcome);
    }
    EXPECT_EQ(outcome.checked, 891u);
    for (const auto& failure : outcome.failures) ADD_FAILURE() << failure;
}

}  // namespace
