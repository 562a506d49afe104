/*
 * Writes bytes as "%XX" escapes and reads them back. append_percent_encoded copies runs of bytes
 * outside the chosen EncodeSet unchanged and escapes each byte in the set through
 * append_percent_byte. percent_decode undoes only well-formed escapes.
 */
#include "support/url/percent_encoding.hpp"

#include "support/url/ascii.hpp"

namespace support::url {

void append_percent_byte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The high nibble comes first: 0xC3 becomes "%C3".
    const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    out.append(escape, 3);
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
    std::size_t run = 0;  // start of the pending run of bytes that stay as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!in_encode_set(text[i], set)) continue;
        out.append(text.data() + run, i - run);
        append_percent_byte(out, static_cast<unsigned char>(text[i]));
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only '%' followed by two hex digits is decoded, so "%4" or "%zz" is kept literally, and
        // "%41" gives "A".
        if (text[i] == '%' && i + 2 < text.size() && detail::is_ascii_hex_digit(text[i + 1]) &&
            detail::is_ascii_hex_digit(text[i + 2])) {
            out.push_back(static_cast<char>(detail::hex_value(text[i + 1]) * 16 + detail::hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace support::url
