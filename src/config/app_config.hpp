#pragma once

// The configuration compiled into the program.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window_record.hpp"
#include "support/json.hpp"

namespace kestrelvane::config {

inline constexpr std::string_view PRODUCT_NAME = "Kestrelvane";
inline constexpr std::string_view PRODUCT_VERSION = "24.0.2";

// The policy of the local pages; the framework adds the script digests to
// script-src when it serves them.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; "
    "form-action 'none'; frame-ancestors 'none'";

// Where the embedded local pages come from, relative to the configuration.
inline constexpr std::string_view LOCAL_PAGES_FOLDER = "../fallback";

inline constexpr std::array<std::string_view, 5> BUNDLE_ICONS = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// The URL scheme of deep links.
inline constexpr std::string_view DEEP_LINK_SCHEME = "kestrelvane";

// Appended to the update feed origin; the update plug-in fills the braces.
inline constexpr std::string_view UPDATE_PATH_TEMPLATE = "/{{target}}-{{arch}}/{{current_version}}";

struct AppConfig {
    std::string product_name;
    std::string product_version;
    std::string app_identifier;
    std::vector<framework::WindowRecord> window_records;  // main, then capturePanel
    std::string content_security_policy;
    std::string local_pages_folder;
    std::vector<std::string> bundle_icons;
    std::map<std::string, support::Json, std::less<>> plugin_settings;  // by plug-in name
};

// {"desktop": {"schemes": ["kestrelvane"]}}
support::Json deep_link_config();

// The update plug-in's settings: active, dialog, endpoints, pubkey, windows.
support::Json updater_config();

AppConfig build_app_config();

}  // namespace kestrelvane::config
