#pragma once

// Names for the cases of value-parameterised tests. Without them GoogleTest
// numbers the cases and prints each parameter's bytes, heap addresses among
// them, so test lists change from build to build; a case named from its own
// text reads the same on every build and says what it tests.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace param_names {

namespace detail {

inline bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A '-' or '+' that is the sign of a number.
inline bool sign(std::string_view text, std::size_t i) {
    return (text[i] == '-' || text[i] == '+') && (i == 0 || !alnum(text[i - 1])) && i + 1 < text.size() &&
           text[i + 1] >= '0' && text[i + 1] <= '9';
}

inline std::string hex_byte(char c) {
    constexpr char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    return {'x', digits[byte >> 4], digits[byte & 0xF]};
}

inline bool printable(char c) { return c >= ' ' && c < 0x7F; }

// The name of an ASCII mark, in capitals so that it stands out from text.
inline std::string_view word(char c) {
    static constexpr std::pair<char, std::string_view> words[] = {
        {'!', "BANG"},   {'"', "QUOTE"},    {'#', "HASH"},      {'$', "DOLLAR"},   {'%', "PCT"},
        {'&', "AMP"},    {'\'', "APOS"},    {'(', "LPAREN"},    {')', "RPAREN"},   {'*', "STAR"},
        {'+', "PLUS"},   {',', "COMMA"},    {'-', "DASH"},      {'/', "SLASH"},    {':', "COLON"},
        {';', "SEMI"},   {'<', "LT"},       {'=', "EQ"},        {'>', "GT"},       {'?', "QMARK"},
        {'@', "AT"},     {'[', "LBRACKET"}, {'\\', "BACKSLASH"}, {']', "RBRACKET"}, {'^', "CARET"},
        {'`', "BACKTICK"}, {'{', "LBRACE"}, {'|', "PIPE"},      {'}', "RBRACE"},   {'~', "TILDE"},
    };
    for (const auto& [mark, name] : words) {
        if (mark == c) return name;
    }
    return {};
}

}  // namespace detail

// TEXT as a short test name: letters and digits kept, a number's sign as
// minus or plus, the marks that tell addresses apart (# ? % @ + * &) by their
// name in capitals, each run of other printable characters one underscore,
// control and non-ASCII bytes as xHH, cut after the last whole word within
// 64 characters; "empty" when TEXT is. Fits names, sentences and addresses.
inline std::string readable(std::string_view text) {
    constexpr std::size_t max_size = 64;
    if (text.empty()) return "empty";
    std::string name;
    const auto separate = [&] {
        if (name.empty() || name.back() != '_') name += '_';
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (detail::alnum(c)) {
            name += c;
        } else if (detail::sign(text, i)) {
            if (!name.empty()) separate();
            name += c == '-' ? "minus_" : "plus_";
        } else if (std::string_view("#?%@+*&").find(c) != std::string_view::npos) {
            separate();
            name += std::string(detail::word(c)) + '_';
        } else if (detail::printable(c)) {
            separate();
        } else {
            separate();
            name += detail::hex_byte(c) + '_';
        }
    }
    if (name.size() > max_size) {
        const auto cut = name.rfind('_', max_size);
        name.resize(cut == 0 || cut == std::string::npos ? max_size : cut);
    }
    return name;
}

// TEXT with every character kept apart: letters and digits as they are, each
// space, '.' and '_' an underscore, other characters by their name in capitals
// (Ctrl++ becomes Ctrl_PLUS_PLUS, Ctrl+plus Ctrl_PLUS_plus); "empty" when
// TEXT is. For short texts whose punctuation is the point, such as key
// names, patterns and version numbers.
inline std::string spelled(std::string_view text) {
    if (text.empty()) return "empty";
    std::string name;
    bool after_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (detail::alnum(c)) {
            if (after_word) name += '_';
            name += c;
            after_word = false;
        } else if (c == ' ' || c == '.' || c == '_') {
            name += '_';
            after_word = false;
        } else {
            if (!name.empty() && name.back() != '_') name += '_';
            if (detail::sign(text, i)) {
                name += c == '-' ? "MINUS" : "PLUS";
            } else if (detail::printable(c)) {
                name += detail::word(c);
            } else {
                name += detail::hex_byte(c);
            }
            after_word = true;
        }
    }
    return name;
}

// VALUE in its shortest exact form as a test name: 0.25 becomes 0_25, -1e-07
// minus_1e_minus_07, and NaN and the infinities nan and inf.
inline std::string number(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, std::fabs(value)).ptr;
    std::string name = std::signbit(value) ? "minus_" : "";
    for (const char* c = text; c != end; ++c) {
        if (*c == '.') {
            name += '_';
        } else if (*c == '-') {
            name += "_minus_";
        } else if (*c != '+') {
            name += *c;
        }
    }
    return name;
}

// Name generators for INSTANTIATE_TEST_SUITE_P: the case's FIELD, or the
// parameter itself when it is text.
//   INSTANTIATE_TEST_SUITE_P(Cases, Test, values, param_names::by<&Case::input>);
template <auto Field>
inline constexpr auto by = [](const auto& info) { return readable(info.param.*Field); };
inline constexpr auto by_text = [](const auto& info) { return readable(info.param); };
template <auto Field>
inline constexpr auto spelled_by = [](const auto& info) { return spelled(info.param.*Field); };
inline constexpr auto spelled_text = [](const auto& info) { return spelled(info.param); };

}  // namespace param_names
