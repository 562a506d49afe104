#include "support/url/form_urlencoded.hpp"

#include "support/url/wpt_data.hpp"

namespace {

using support::url::decode_form_urlencoded;
using support::url::FormPairs;

TEST(FormUrlencoded, EveryWptCaseMatches) {
    const auto cases = url_test::load_wpt("urlencoded-parser-data.json");
    std::size_t checked = 0;
    for (const auto& c : cases) {
        FormPairs expected;
        for (const auto& pair : c["output"]) expected.emplace_back(pair[0], pair[1]);
        EXPECT_EQ(decode_form_urlencoded(c["input"].get<std::string>()), expected) << c["input"].dump();
        ++checked;
    }
    EXPECT_EQ(checked, 35u);
}

// The sign-in query rules: names and values are judged after decoding.
TEST(FormUrlencoded, DecodesNamesAndValuesBeforeTheyAreCompared) {
    const struct {
        std::string_view input;
        FormPairs expected;
    } cases[] = {
        {"desktop%5Freq=abc", {{"desktop_req", "abc"}}},
        {"workspace=a+b", {{"workspace", "a b"}}},
        {"workspace=&desktop_req", {{"workspace", ""}, {"desktop_req", ""}}},
        {"=x&&y=%41%42", {{"", "x"}, {"y", "AB"}}},
        {"a=%ZZ&b=%e2%98%83", {{"a", "%ZZ"}, {"b", "\u2603"}}},
        {"a=%C3%28", {{"a", "\uFFFD("}}},
        {"a=%F0%9F%98", {{"a", "\uFFFD"}}},
        {"a=%ED%A0%80", {{"a", "\uFFFD\uFFFD\uFFFD"}}},
        {"a=%00", {{"a", std::string(1, '\0')}}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_form_urlencoded(c.input), c.expected) << c.input;
}

}  // namespace
