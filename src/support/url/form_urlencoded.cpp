/*
 * Splits the input into pairs and decodes each name and value on its own through decode_part.
 * Pairs keep input order, and duplicate names are kept.
 */
#include "support/url/form_urlencoded.hpp"

#include <algorithm>

#include "support/url/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace support::url {
namespace {

std::string decode_part(std::string_view text) {
    std::string spaced(text);
    // '+' becomes a space before percent escapes are decoded, so "a+b%2B" reads as "a b+".
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    const std::string bytes = percent_decode(spaced);
    std::string out;
    out.reserve(bytes.size());
    support::append_utf8_replacing_invalid(out, bytes);
    return out;
}

}  // namespace

FormPairs decode_form_urlencoded(std::string_view input) {
    FormPairs pairs;
    while (!input.empty()) {
        const std::size_t amp = input.find('&');
        const std::string_view piece = input.substr(0, amp);
        input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        const std::string_view name = piece.substr(0, eq);
        // With no '=', the whole piece is the name and the value is empty; "=x" gives an empty
        // name.
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
        pairs.emplace_back(decode_part(name), decode_part(value));
    }
    return pairs;
}

}  // namespace support::url
