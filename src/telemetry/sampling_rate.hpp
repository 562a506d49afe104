#pragma once

// The sampling ratio as text: read from OTEL_SAMPLING_RATE, written in the
// set-up's log line.

#include <optional>
#include <string>
#include <string_view>

namespace kestrelvane::telemetry {

// Decimal notation: optional sign, digits with an optional fraction and an
// optional exponent, or inf, infinity or nan in any letter case. Nothing else,
// no surrounding blanks. Out-of-range values become infinity or zero.
std::optional<double> parse_sampling_rate(std::string_view text);

// The shortest decimal that reads back as `value`, never with an exponent and
// without a trailing ".0": "1", "0.01", "NaN", "inf", "-inf".
std::string format_ratio(double value);

}  // namespace kestrelvane::telemetry
