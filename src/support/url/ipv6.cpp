/*
 * Converts IPv6 text to eight 16-bit pieces and back. parse_ipv6 walks the text with a cursor and
 * a piece index. It records in compress where "::" fell, and hands a dotted tail to
 * parse_ipv4_tail, which writes the last two pieces. Afterwards it moves the pieces written after
 * "::" to the end of the array. append_ipv6 prints the pieces in lower-case hex and collapses the
 * first longest zero run.
 */
#include "support/url/ipv6.hpp"

#include <utility>

#include "support/url/ascii.hpp"

namespace support::url {
namespace {

// Reads the dotted IPv4 tail into pieces 6 and 7.
bool parse_ipv4_tail(std::string_view input, std::size_t& p, Ipv6Address& address, std::size_t& piece) {
    // Four bytes need two pieces, so the tail must start at piece 6 or earlier.
    if (piece > 6) return false;
    int numbers_seen = 0;
    while (p < input.size()) {
        if (numbers_seen > 0) {
            // A dot is required between numbers, and a fifth number fails.
            if (input[p] != '.' || numbers_seen >= 4) return false;
            ++p;
        }
        if (p >= input.size() || !detail::is_ascii_digit(input[p])) return false;
        int value = -1;
        while (p < input.size() && detail::is_ascii_digit(input[p])) {
            const int digit = input[p] - '0';
            if (value == -1) {
                value = digit;
            } else if (value == 0) {
                // A zero followed by another digit, as in "01", is refused, but "0" alone is
                // accepted.
                return false;  // no leading zeros
            } else {
                value = value * 10 + digit;
            }
            if (value > 255) return false;
            ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
    }
    return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Past the end, at yields '\0', so one-byte lookahead never reads beyond the view.
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto done = [&] { return p >= input.size(); };

    if (at(p) == ':' && !done()) {
        if (at(p + 1) != ':' || p + 1 >= input.size()) return std::nullopt;
        p += 2;
        // A leading "::" needs both colons. It counts as one piece and marks compression at index
        // 1.
        compress = ++piece;
    }
    while (!done()) {
        if (piece == 8) return std::nullopt;
        if (input[p] == ':') {
            if (compress) return std::nullopt;
            // A colon here is the second one of a "::" in the middle, since the first was consumed
            // after the previous piece.
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read. A fifth one is caught below as an unexpected byte.
        while (length < 4 && !done() && detail::is_ascii_hex_digit(input[p])) {
            value = value * 16 + static_cast<unsigned>(detail::hex_value(input[p]));
            ++p;
            ++length;
        }
        if (!done() && input[p] == '.') {
            if (length == 0) return std::nullopt;
            // The hex digits just read are rewound and read again as the first decimal number of
            // the IPv4 tail.
            p -= length;
            if (!parse_ipv4_tail(input, p, address, piece)) return std::nullopt;
            break;
        }
        if (!done() && input[p] == ':') {
            ++p;
            // A single trailing colon, as in "1:", fails.
            if (done()) return std::nullopt;
        } else if (!done()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // With "1::2", pieces 0 and 1 hold 1 and 2 and compress is 1. One swap moves the 2 into
        // piece 7, giving 1:0:0:0:0:0:0:2.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::", exactly eight pieces must have been written.
        return std::nullopt;
    }
    return address;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
    // Find the first longest run of zero pieces; a single zero piece is not compressed.
    std::size_t best_start = 8;
    // Starting at 1 with a strict greater-than means only runs of two or more zeros qualify, and
    // among equal runs the first one wins.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // After a piece the trailing ':' is already written, so one more colon forms "::". At
            // the start both colons are needed.
            out.append(i == 0 ? "::" : ":");
            i += best_length - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (piece >> shift) & 0xF;
            // Leading zero nibbles are dropped, but the last nibble is always written, so a zero
            // piece prints as "0".
            if (nibble != 0 || started || shift == 0) {
                out.push_back(kHex[nibble]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
}

}  // namespace support::url
