#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace support::url {

// The percent-encode sets of the URL Standard; each one contains the one before it, except that
// the query sets sit beside the fragment set.
enum class EncodeSet : std::uint8_t {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

namespace detail {

constexpr std::uint8_t set_bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr std::array<std::uint8_t, 256> make_encode_table() {
    std::array<std::uint8_t, 256> table{};
    const auto add = [&](EncodeSet set, std::string_view chars) {
        for (char c : chars) table[static_cast<unsigned char>(c)] |= set_bit(set);
    };
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c > 0x7E) table[static_cast<std::size_t>(c)] = 0xFF;  // in every set
    }
    // Fragment, and everything that builds on the query sets.
    add(EncodeSet::Fragment, " \"<>`");
    for (EncodeSet s : {EncodeSet::Query, EncodeSet::SpecialQuery, EncodeSet::Path, EncodeSet::Userinfo,
                        EncodeSet::Component, EncodeSet::FormUrlencoded}) {
        add(s, " \"#<>");
    }
    add(EncodeSet::SpecialQuery, "'");
    for (EncodeSet s : {EncodeSet::Path, EncodeSet::Userinfo, EncodeSet::Component, EncodeSet::FormUrlencoded}) {
        add(s, "?^`{}");
    }
    for (EncodeSet s : {EncodeSet::Userinfo, EncodeSet::Component, EncodeSet::FormUrlencoded}) {
        add(s, "/:;=@[\\]|");
    }
    for (EncodeSet s : {EncodeSet::Component, EncodeSet::FormUrlencoded}) add(s, "$%&+,");
    add(EncodeSet::FormUrlencoded, "!'()~");
    return table;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

}  // namespace detail

constexpr bool in_encode_set(char c, EncodeSet set) {
    return (detail::kEncodeTable[static_cast<unsigned char>(c)] & detail::set_bit(set)) != 0;
}

// Appends "%XX" with upper-case hex digits.
void append_percent_byte(std::string& out, unsigned char byte);

// Appends `text`, percent-encoding every byte in `set`. `text` is UTF-8, so a code point outside
// ASCII becomes the escapes of its UTF-8 bytes.
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// Percent-decodes to bytes: "%" followed by two hex digits becomes that byte, anything else is kept.
std::string percent_decode(std::string_view text);

}  // namespace support::url
