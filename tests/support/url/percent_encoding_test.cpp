#include "support/url/percent_encoding.hpp"

#include <gtest/gtest.h>

#include "support/url/url.hpp"
#include "support/url/wpt_data.hpp"

namespace {

using support::url::EncodeSet;

// Each set, the printable ASCII characters it adds, and none of the others.
TEST(PercentEncoding, SetsHoldExactlyTheirCharacters) {
    const struct {
        EncodeSet set;
        std::string_view printable;  // encoded characters from U+0020 to U+007E
    } cases[] = {
        {EncodeSet::C0Control, ""},
        {EncodeSet::Fragment, " \"<>`"},
        {EncodeSet::Query, " \"#<>"},
        {EncodeSet::SpecialQuery, " \"#'<>"},
        {EncodeSet::Path, " \"#<>?^`{}"},
        {EncodeSet::Userinfo, " \"#/:;<=>?@[\\]^`{|}"},
        {EncodeSet::Component, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
        {EncodeSet::FormUrlencoded, " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~"},
    };
    for (const auto& c : cases) {
        std::string encoded;
        for (char ch = 0x20; ch < 0x7F; ++ch) {
            if (support::url::in_encode_set(ch, c.set)) encoded.push_back(ch);
        }
        EXPECT_EQ(encoded, c.printable) << static_cast<int>(c.set);
        EXPECT_TRUE(support::url::in_encode_set('\x1F', c.set));
        EXPECT_TRUE(support::url::in_encode_set('\x7F', c.set));
        EXPECT_TRUE(support::url::in_encode_set('\x80', c.set));
        EXPECT_TRUE(support::url::in_encode_set('\xFF', c.set));
    }
}

TEST(PercentEncoding, EncodesUtf8BytesAndDecodesOnlyValidEscapes) {
    std::string out;
    support::url::append_percent_encoded(out, "a b\xC3\xA9/", EncodeSet::Userinfo);
    EXPECT_EQ(out, "a%20b%C3%A9%2F");
    out.clear();
    support::url::append_percent_encoded(out, std::string_view("x\0y", 3), EncodeSet::C0Control);
    EXPECT_EQ(out, "x%00y");

    EXPECT_EQ(support::url::percent_decode("%41%2f%zz%4%"), "A/%zz%4%");
    EXPECT_EQ(support::url::percent_decode("%E2%98%83"), "\xE2\x98\x83");
    EXPECT_EQ(support::url::percent_decode("%00"), std::string(1, '\0'));
}

// percent-encoding.json of the web-platform-tests, its UTF-8 entries: the input as the query and as
// the fragment of a URL.
TEST(PercentEncoding, EveryWptUtf8CaseMatches) {
    const auto cases = url_test::load_wpt("percent-encoding.json");
    std::size_t checked = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        ++checked;
        const std::string input = c["input"];
        const std::string expected = c["output"]["utf-8"];
        const auto url = support::url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(url.has_value()) << c["input"].dump();
        EXPECT_EQ(url->search(), "?" + expected) << c["input"].dump();
        EXPECT_EQ(url->hash(), "#" + expected) << c["input"].dump();
    }
    EXPECT_EQ(checked, 7u);
}

}  // namespace
