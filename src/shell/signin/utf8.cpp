/*
 * Validates UTF-8 strictly by walking lead bytes: an ASCII byte advances by one, and any other
 * lead fixes the sequence length and the allowed range of the second byte.
 */
#include "shell/signin/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace kestrelvane::shell::signin {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    auto in = [](std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; };
    while (i < n) {
        const std::uint8_t lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Second-byte range per lead byte (Unicode table 3-7); later bytes are 80..BF.
        std::size_t length = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (in(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (lead == 0xE0) {
            // E0 with a second byte of at least A0 rejects overlong three-byte forms; ED with at
            // most 9F rejects the surrogates U+D800 to U+DFFF.
            length = 3, lo = 0xA0;
        } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3, hi = 0x9F;
        } else if (lead == 0xF0) {
            length = 4, lo = 0x90;
        } else if (in(lead, 0xF1, 0xF3)) {
            length = 4;
        } else if (lead == 0xF4) {
            // Capping F4's second byte at 8F keeps code points at or below U+10FFFF.
            length = 4, hi = 0x8F;
        } else {
            // C0, C1, F5 to FF and stray continuation bytes 80 to BF cannot lead a sequence.
            return false;
        }
        // Here i < n, so n - i cannot underflow; a sequence cut off by the end of the input fails.
        if (n - i < length || !in(byte(i + 1), lo, hi)) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (!in(byte(i + k), 0x80, 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace kestrelvane::shell::signin
