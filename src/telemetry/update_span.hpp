#pragma once

// One span per outcome of the background update loop.

#include <optional>
#include <string_view>

namespace kestrelvane::telemetry {

// Records "desktop.update" through the process-wide provider with
// update.stage, update.result, update.required, update.from_version and, only
// when given, update.to_version. Never fails and never waits for export.
void record_update_span(std::string_view stage, std::string_view result, std::optional<std::string_view> to_version,
                        bool required);

}  // namespace kestrelvane::telemetry
