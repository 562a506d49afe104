#pragma once

// The values the telemetry set-up takes from the build: the one place that
// points at the build settings.

#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"

namespace kestrelvane::telemetry {

// The resource's service name and the scope name of the shell's own spans.
inline constexpr std::string_view TRACE_SERVICE_NAME = "kestrelvane-desktop";

inline constexpr std::string_view APP_VERSION = config::PRODUCT_VERSION;

#ifdef _WIN32
inline constexpr std::string_view DESKTOP_OS = "windows";
#else
inline constexpr std::string_view DESKTOP_OS = "linux";
#endif

struct CollectorAddresses {
    std::string prod;
    std::string staging;
    std::string dev;
};

inline CollectorAddresses shipped_collectors() {
    return {std::string(config::PROD_COLLECTOR_URL), std::string(config::STAGING_COLLECTOR_URL),
            std::string(config::DEV_COLLECTOR_URL)};
}

}  // namespace kestrelvane::telemetry
