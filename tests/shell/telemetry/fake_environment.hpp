#pragma once

// An environment made of a map, read like the process's: values that are not
// valid UTF-8 count as absent.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/utf8.hpp"
#include "telemetry/environment.hpp"

namespace telemetry_test {

using Variables = std::map<std::string, std::string, std::less<>>;

inline kestrelvane::telemetry::EnvLookup fake_environment(Variables variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end() || !support::is_valid_utf8(it->second)) return std::nullopt;
        return it->second;
    };
}

// An unpaired surrogate (U+D800) as it would reach a process encoded in UTF-8.
inline const std::string kUnpairedSurrogate = "\xED\xA0\x80";

}  // namespace telemetry_test
