/*
 * Builds the text a decoding error shows for a JSON value: scalars carry their value, strings are
 * quoted and escaped, containers give only their kind. invalid_type_text wraps that description
 * with the expected kind.
 */
#include "shell/native/json_value_text.hpp"

#include <fmt/format.h>

namespace kestrelvane::shell::native {
namespace {

// The text in double quotes with quotes, backslashes and control characters
// escaped; everything else as it is.
std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    // C1 controls, U+0080 to U+009F.
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
                    ++i;
                } else {
                    // All other bytes, other multibyte UTF-8 and stray bytes alike, are copied as
                    // they are.
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out += "\"";
    return out;
}

// Shortest round-trip form, always with a decimal point or an exponent.
std::string float_text(double value) {
    // fmt's default for double is the shortest form that reads back to the same value, so 1.0
    // prints as "1".
    std::string text = fmt::format("{}", value);
    // The n catches both inf and nan, which would otherwise gain ".0"; "1" becomes "1.0" while
    // "1e+20" is kept.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string describe_json_value(const support::Json& value) {
    switch (value.type()) {
        case support::Json::value_t::null: return "null";
        case support::Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case support::Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case support::Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case support::Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case support::Json::value_t::string: return "string " + quote_text(value.get_ref<const std::string&>());
        case support::Json::value_t::array: return "sequence";
        case support::Json::value_t::object: return "map";
        case support::Json::value_t::binary: return "byte array";
        // discarded leaves the switch and gets the text below.
        case support::Json::value_t::discarded: break;
    }
    // Reached for discarded values and any type outside the listed cases.
    return "unit value";
}

std::string invalid_type_text(const support::Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

}  // namespace kestrelvane::shell::native
