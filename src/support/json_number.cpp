/*
 * Formats a double as its shortest round-trip text. Scientific output from the standard library
 * supplies the shortest digits and the exponent. With sign and point removed, those digits build
 * both a plain and an exponent form, the shorter one is kept, and the sign is put back.
 */
#include "support/json_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace support {
namespace {

std::string plain_form(std::string_view digits, int exponent) {
    const auto count = static_cast<int>(digits.size());
    std::string text;
    if (exponent < 0) {
        text = "0.";
        // Digits "15" at exponent -2 give "0." plus one zero plus "15": 0.015.
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text.append(digits);
    } else if (count <= exponent + 1) {
        text.append(digits);
        text.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
        text.append(digits.substr(0, static_cast<std::size_t>(exponent + 1)));
        text.push_back('.');
        text.append(digits.substr(static_cast<std::size_t>(exponent + 1)));
    }
    return text;
}

std::string exponent_form(std::string_view digits, int exponent) {
    std::string text(1, digits.front());
    if (digits.size() > 1) {
        text.push_back('.');
        text.append(digits.substr(1));
    }
    text.push_back('e');
    text.append(std::to_string(exponent));
    return text;
}

}  // namespace

std::string shortest_double_text(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // Scientific notation without a precision gives the shortest round-trip
    // digits: "-d.ddde±XX".
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    const bool negative = text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    // atoi reads the library's signed, zero-padded exponent, for example "-07" as -7, so no "+" or
    // leading zero survives into the result.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits(text.substr(0, e));
    std::erase(digits, '.');

    std::string plain = plain_form(digits, exponent);
    std::string scientific = exponent_form(digits, exponent);
    // Strict less-than keeps plain on a tie: digits "1" at exponent 2 give "100" and "1e2", both
    // three characters.
    std::string shortest = scientific.size() < plain.size() ? std::move(scientific) : std::move(plain);
    return negative ? "-" + shortest : shortest;
}

}  // namespace support
