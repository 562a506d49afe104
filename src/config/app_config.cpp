/*
 * Assembles the configuration compiled into the program from compile-time constants, the two
 * window records, and the JSON settings of the deep-link and update plug-ins.
 */
#include "config/app_config.hpp"

#include "config/build_settings.hpp"
#include "config/window_records.hpp"

namespace kestrelvane::config {

support::Json deep_link_config() {
    support::Json schemes = support::Json::array({std::string(DEEP_LINK_SCHEME)});
    support::Json desktop = support::Json::object({{"schemes", std::move(schemes)}});
    return support::Json::object({{"desktop", std::move(desktop)}});
}

support::Json updater_config() {
    support::Json value = support::Json::object();
    value["active"] = true;
    value["dialog"] = false;
    // The feed origin and the path template are joined as plain text, so the double braces stay in
    // the endpoint for the update plug-in to fill.
    value["endpoints"] = support::Json::array({std::string(UPDATE_FEED_ORIGIN) + std::string(UPDATE_PATH_TEMPLATE)});
    value["pubkey"] = std::string(UPDATE_PUBKEY);
    value["windows"] = support::Json::object({{"installMode", "passive"}});
    return value;
}

AppConfig build_app_config() {
    AppConfig config;
    config.product_name = std::string(PRODUCT_NAME);
    config.product_version = std::string(PRODUCT_VERSION);
    config.app_identifier = std::string(APP_IDENTIFIER);
    // This order matches the header's note on window_records: main first, then capturePanel.
    config.window_records.push_back(main_window_record());
    config.window_records.push_back(capture_panel_record());
    config.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
    config.local_pages_folder = std::string(LOCAL_PAGES_FOLDER);
    config.bundle_icons.assign(BUNDLE_ICONS.begin(), BUNDLE_ICONS.end());
    // The two plug-in names differ, so neither emplace is dropped.
    config.plugin_settings.emplace("deep-link", deep_link_config());
    config.plugin_settings.emplace("updater", updater_config());
    return config;
}

}  // namespace kestrelvane::config
