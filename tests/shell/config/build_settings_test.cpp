/*
 * Checks the compiled-in build settings. With the shipped defaults it checks the fixed lengths of
 * several values. It checks that both origins parse as bare https origins, that each collector is
 * an https address ending in /v1/traces, and that the help page addresses are https. It also
 * checks that the description starts with the product name and that the update key decodes to a
 * minisign public-key file.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "support/base64.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::config {
namespace {

struct LengthCase {
    std::string name;
    std::string value;
    std::size_t length;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class ShippedDefaultLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ShippedDefaultLength, HasTheProductLength) {
    // The lengths are fixed only for the shipped values, so the case is skipped in any build with
    // other settings.
    if (!SETTINGS_ARE_SHIPPED_DEFAULTS) GTEST_SKIP() << "built with other settings";
    EXPECT_EQ(GetParam().value.size(), GetParam().length) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Settings, ShippedDefaultLength, ::testing::Values(
    LengthCase{"app_origin", std::string(APP_ORIGIN), 27},
    LengthCase{"app_identifier", std::string(APP_IDENTIFIER), 23},
    LengthCase{"update_endpoint", updater_config()["endpoints"][0].get<std::string>(), 71},
    LengthCase{"update_pubkey", std::string(UPDATE_PUBKEY), 152},
    LengthCase{"authors", std::string(AUTHORS), 44},
    LengthCase{"description", std::string(DESCRIPTION), 52}),
    [](const auto& info) { return info.param.name; });

// Named by the setting, not its value, so the names do not change with the settings.
struct Setting {
    std::string name;
    std::string value;
};

// "https://" + host, nothing else.
class OriginSetting : public ::testing::TestWithParam<Setting> {};

TEST_P(OriginSetting, IsABareHttpsOrigin) {
    auto url = support::url::parse(GetParam().value);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->has_host());
    EXPECT_EQ(url->href(), GetParam().value + "/");
}

INSTANTIATE_TEST_SUITE_P(Settings, OriginSetting,
                         ::testing::Values(Setting{"app_origin", std::string(APP_ORIGIN)},
                                           Setting{"update_feed_origin", std::string(UPDATE_FEED_ORIGIN)}),
                         [](const auto& info) { return info.param.name; });

class CollectorSetting : public ::testing::TestWithParam<Setting> {};

TEST_P(CollectorSetting, IsAnHttpsTracesAddress) {
    auto url = support::url::parse(GetParam().value);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->pathname(), "/v1/traces");
    // The value must already be in the parser's normal form, because href has to give it back
    // exactly.
    EXPECT_EQ(url->href(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Settings, CollectorSetting,
                         ::testing::Values(Setting{"prod_collector", std::string(PROD_COLLECTOR_URL)},
                                           Setting{"staging_collector", std::string(STAGING_COLLECTOR_URL)},
                                           Setting{"dev_collector", std::string(DEV_COLLECTOR_URL)}),
                         [](const auto& info) { return info.param.name; });

TEST(HelpPageSettings, AreHttpsAddresses) {
    for (auto address : {DOCS_SITE_URL, STATUS_SITE_URL, RELEASES_PAGE_URL}) {
        auto url = support::url::parse(address);
        ASSERT_TRUE(url) << address;
        EXPECT_EQ(url->scheme(), "https") << address;
    }
    // The releases address must not end in a slash.
    EXPECT_FALSE(RELEASES_PAGE_URL.ends_with('/'));
}

TEST(PackageSettings, DescriptionBeginsWithTheProductName) {
    EXPECT_TRUE(DESCRIPTION.starts_with(PRODUCT_NAME)) << DESCRIPTION;
    // AUTHORS must hold an "@".
    EXPECT_NE(AUTHORS.find('@'), std::string_view::npos) << AUTHORS;
}

// The key is a minisign public-key file: an untrusted comment line, then the
// base64 of "Ed", an 8-byte key id and a 32-byte Ed25519 key.
TEST(UpdatePubkey, IsAMinisignPublicKeyFile) {
    // Decodes two layers: the whole setting is base64 of a text file, and its second line is
    // base64 again.
    auto file = support::base64_decode(UPDATE_PUBKEY);
    ASSERT_TRUE(file) << file.error().message;
    const std::string text(file->begin(), file->end());
    auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_TRUE(text.starts_with("untrusted comment: ")) << text;
    std::string key_line = text.substr(first_end + 1);
    // Drops one trailing newline so it is not handed to the base64 decoder.
    if (key_line.ends_with('\n')) key_line.pop_back();
    auto key = support::base64_decode(key_line);
    ASSERT_TRUE(key) << key_line;
    // 42 bytes is 2 for "Ed" plus the 8-byte key id plus the 32-byte key.
    ASSERT_EQ(key->size(), 42u);
    EXPECT_EQ((*key)[0], 'E');
    EXPECT_EQ((*key)[1], 'd');
}

}  // namespace
}  // namespace kestrelvane::config
