/*
 * Converts IPv4 host text to a 32-bit address and back. ends_in_a_number decides whether a host
 * should be read as IPv4 at all. parse_ipv4 splits the text at dots into at most four parts, reads
 * each with parse_ipv4_number, checks each part's range and packs the parts into one address.
 * append_ipv4 writes any address back as four dotted decimal bytes.
 */
#include "support/url/ipv4.hpp"

#include <array>

#include "support/url/ascii.hpp"

namespace support::url {
namespace {

// Values beyond 32 bits only ever fail the range checks, so they saturate here.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// The radix comes from the prefix: "0x1F" is read as hex 31, "017" as octal 15, and a lone "0" as
// decimal. "0x" with no digits yields 0. "09" fails, because 9 is not below radix 8.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        radix = 8;
        input.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : input) {
        const int digit = detail::hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        // Capping at 2^40 keeps value * 16 + 15 far below 2^64, so long inputs never overflow and
        // still fail the later range checks.
        if (value > kSaturated) value = kSaturated;
    }
    return value;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
    // Only one trailing dot is ignored, so "1.2.3.4." is judged by "4".
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
        if (input.empty()) return false;  // the text was "." alone: one empty part
    }
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && detail::is_ascii_digit(c);
    // A last label of plain decimal digits counts even when it cannot parse, such as "09" or a
    // huge number, so that host goes to parse_ipv4 and is refused there rather than read as a
    // domain.
    return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part =
            input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A fifth part fails here.
        if (count == numbers.size()) return std::nullopt;
        const auto number = parse_ipv4_number(part);
        // An empty part, as in "1..2", fails here. Empty input also fails here, so count is at
        // least 1 below.
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part fills the bytes the other parts left: with 3 parts it must be below 2^16, and
    // with 1 part below 2^32.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = last;
    // Earlier parts take the high bytes in order: "127.1" gives 127 << 24 plus 1, which is
    // 0x7F000001.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(std::to_string((address >> shift) & 0xFF));
        if (shift != 0) out.push_back('.');
    }
}

}  // namespace support::url
