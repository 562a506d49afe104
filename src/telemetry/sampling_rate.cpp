/*
 * Converts the sampling ratio between text and double. `parse_sampling_rate` strips a sign and
 * handles inf and nan words itself. It checks the remaining text against a strict decimal grammar
 * with `decimal_shape`, and only then calls `std::from_chars`. When `from_chars` reports the value
 * out of range, `overflows` decides between infinity and zero from the digit layout.
 * `format_ratio` turns a double into fixed notation using the shortest round-trip digits from
 * `to_chars`.
 */
#include "telemetry/sampling_rate.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "support/ascii_case.hpp"

namespace kestrelvane::telemetry {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct DecimalShape {
    std::size_t integer_digits = 0;
    std::size_t fraction_digits = 0;
    // When set, this index points just past the 'e', at the exponent's sign or first digit.
    std::size_t exponent_start = std::string_view::npos;  // index after 'e'
};

// Checks the decimal grammar (sign already removed).
std::optional<DecimalShape> decimal_shape(std::string_view text) {
    DecimalShape shape;
    std::size_t i = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++shape.integer_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++shape.fraction_digits;
    }
    // At least one digit is required on either side of the point, so ".5" and "5." pass but "."
    // and "" fail.
    if (shape.integer_digits + shape.fraction_digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        shape.exponent_start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t digits_start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        // An 'e' without exponent digits, as in "1e" or "1e+", makes the text invalid.
        if (i == digits_start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return shape;
}

// Whether a number too large or too small for a double overflows: the
// position of its first significant digit relative to the decimal point,
// plus its exponent, is positive.
bool overflows(std::string_view text, const DecimalShape& shape) {
    std::int64_t leading_zeros = 0;
    // Covers the integer digits plus, when there are fraction digits, the point and the fraction.
    // Leading zeros are counted across the point until the first nonzero digit.
    for (char c : text.substr(0, shape.integer_digits + (shape.fraction_digits ? shape.fraction_digits + 1 : 0))) {
        if (c == '.') continue;
        if (c != '0') break;
        ++leading_zeros;
    }
    std::int64_t exponent = 0;
    if (shape.exponent_start != std::string_view::npos) {
        std::string_view digits = text.substr(shape.exponent_start);
        const bool negative = digits.front() == '-';
        if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
        for (char c : digits) {
            // Clamping at 2^40 keeps huge exponents from overflowing `std::int64_t` while keeping
            // their sign decision unchanged.
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), std::int64_t{1} << 40);
        }
        if (negative) exponent = -exponent;
    }
    // Example: "1e400" gives 1 - 0 + 400 > 0, so infinity. "0.001e-330" gives 1 integer digit, 3
    // leading zeros and -330, so -332 and zero.
    return static_cast<std::int64_t>(shape.integer_digits) - leading_zeros + exponent > 0;
}

}  // namespace

std::optional<double> parse_sampling_rate(std::string_view text) {
    bool negative = false;
    // The sign is removed here because `std::from_chars` rejects a leading '+'. It is reapplied at
    // the end, so "-0" yields -0.0.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (support::equals_ascii_ci(text, "inf") || support::equals_ascii_ci(text, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    // The NaN keeps the parsed sign, so "-nan" gives a NaN with its sign bit set.
    if (support::equals_ascii_ci(text, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    // The grammar check keeps out forms that `std::from_chars` would also accept, such as "inf"
    // after a second sign or "nan(...)".
    const auto shape = decimal_shape(text);
    if (!shape) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        value = overflows(text, *shape) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return sign * value;
}

std::string format_ratio(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, then laid out without an exponent.
    char buffer[32];
    // Example: 0.01 becomes "1e-02" and 123.45 becomes "1.2345e+02". The 32-byte buffer holds the
    // longest shortest-form double.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    // `std::from_chars` for integers rejects '+', so it is removed. A '-' is parsed as part of the
    // exponent.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // The value is 0.d1d2d3... * 10^(exponent + 1).
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    // Example: "1e-02" gives digits "1" and point -1, so the output is "0." + "0" + "1" = "0.01".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        // Example: digits "12345" with point 3 give "123.45".
        out += digits.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace kestrelvane::telemetry
