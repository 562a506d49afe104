#pragma once

// Environment variables as the telemetry set-up reads them: a variable that is
// unset or not valid UTF-8 counts as absent; one set to "" is present.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelvane::telemetry {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
std::optional<std::string> process_environment(std::string_view name);

}  // namespace kestrelvane::telemetry
