#pragma once

#include <string_view>

namespace kestrelvane::telemetry {

// Log target of the telemetry set-up's own records.
inline constexpr std::string_view kLogTarget = "kestrelvane_desktop_lib::telemetry";

}  // namespace kestrelvane::telemetry
