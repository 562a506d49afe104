#pragma once

// Everything the framework reads from the application that runs on it. The
// application builds it once and hands it to the builder; it is read-only
// afterwards.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/acl.hpp"
#include "framework/asset_provider.hpp"
#include "framework/image.hpp"
#include "framework/window_record.hpp"

namespace framework {

struct PackageInfo {
    std::string display_name;
    std::string version;  // printed semantic version, "1.2.3"
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    std::string product_name;
    std::string identifier;  // reverse-domain application identifier
    std::vector<WindowRecord> window_records;
    std::string content_security_policy;
    // Plug-in name -> the plug-in's settings.
    std::map<std::string, nlohmann::json, std::less<>> plugin_settings;
    std::optional<Image> default_window_icon;
    PackageInfo package;
    std::shared_ptr<const AssetProvider> assets;
    CommandAuthority authority;

    const WindowRecord* window_record(std::string_view label) const {
        for (const auto& record : window_records) {
            if (record.label == label) return &record;
        }
        return nullptr;
    }
};

}  // namespace framework
