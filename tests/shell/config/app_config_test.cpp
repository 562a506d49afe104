/*
 * Checks that build_app_config returns the compiled-in product name, version, identifier, local
 * pages folder and icon list, with exactly two window records: the main window first, then the
 * capture panel. It also pins the content security policy to one fixed text, and the plugin
 * settings to exactly deep-link and updater with exact compact JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/window_records.hpp"

namespace kestrelvane::config {
namespace {

TEST(AppConfig, HoldsTheCompiledInValues) {
    const AppConfig config = build_app_config();
    EXPECT_EQ(config.product_name, "Kestrelvane");
    EXPECT_EQ(config.product_version, "24.0.2");
    EXPECT_EQ(config.app_identifier, APP_IDENTIFIER);
    EXPECT_EQ(config.local_pages_folder, "../fallback");
    EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.ico"}));
    ASSERT_EQ(config.window_records.size(), 2u);
    EXPECT_EQ(config.window_records[0], main_window_record());
    EXPECT_EQ(config.window_records[1], capture_panel_record());
}

TEST(AppConfig, ContentSecurityPolicyIsTheFixedPolicy) {
    const AppConfig config = build_app_config();
    EXPECT_EQ(config.content_security_policy,
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self' "
              "ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; form-action 'none'; "
              "frame-ancestors 'none'");
    // The length of 203 characters is a second guard on the same policy text.
    EXPECT_EQ(config.content_security_policy.size(), 203u);
}

// Objects list their keys in key order, so the compact text is exact.
TEST(AppConfig, PluginSettingsHoldDeepLinkAndUpdater) {
    const AppConfig config = build_app_config();
    ASSERT_EQ(config.plugin_settings.size(), 2u);
    // The settings list the single scheme "kestrelvane" under desktop.
    EXPECT_EQ(config.plugin_settings.at("deep-link").dump(), R"({"desktop":{"schemes":["kestrelvane"]}})");
    // The endpoint keeps the {{target}}, {{arch}} and {{current_version}} placeholders as written
    // after the feed origin. The pubkey is inserted as the compiled UPDATE_PUBKEY text.
    EXPECT_EQ(config.plugin_settings.at("updater").dump(),
              std::string(R"({"active":true,"dialog":false,"endpoints":[")") + std::string(UPDATE_FEED_ORIGIN) +
                  R"(/{{target}}-{{arch}}/{{current_version}}"],"pubkey":")" + std::string(UPDATE_PUBKEY) +
                  R"(","windows":{"installMode":"passive"}})");
}

}  // namespace
}  // namespace kestrelvane::config
