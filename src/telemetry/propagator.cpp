/*
 * Writes and reads the W3C `traceparent` and `tracestate` headers through a TextMapCarrier.
 * `inject` formats a valid SpanContext into the two headers. `extract` parses them back, answering
 * a default SpanContext for any malformed `traceparent`, and marks the result as remote.
 * `tracestate` is kept only when `checked_trace_state` accepts it, so a bad list leaves
 * `trace_state` empty and a later `inject` writes no `tracestate`.
 */
#include "telemetry/propagator.hpp"

#include <fmt/format.h>

namespace kestrelvane::telemetry {
namespace {

// More members than this makes `checked_trace_state` drop the whole list, not only the extra
// members.
constexpr std::size_t kMaxTraceStateMembers = 32;

// The caller must pass at least two characters; the helper reads lowercase hex only.
std::optional<std::uint8_t> hex_byte(std::string_view two) { return byte_from_lower_hex(two[0], two[1]); }

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Members "key=value" separated by commas; an invalid list is dropped whole.
std::string checked_trace_state(std::string_view text) {
    std::string kept;
    std::size_t members = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto member = trim_ows(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Empty members from doubled or trailing commas are skipped rather than rejected, and
        // blanks are trimmed, so " a=1 ,, b=2" is kept as "a=1,b=2".
        if (member.empty()) continue;
        const auto equals = member.find('=');
        if (equals == 0 || equals == std::string_view::npos || equals + 1 == member.size()) return {};
        for (char c : member) {
            // Any control or non-ASCII byte invalidates the whole list; a space inside a member
            // passes this check.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return {};
        }
        if (++members > kMaxTraceStateMembers) return {};
        if (!kept.empty()) kept.push_back(',');
        kept.append(member);
    }
    return kept;
}

}  // namespace

void W3CTraceContextPropagator::inject(const SpanContext& context, TextMapCarrier& carrier) const {
    if (!context.is_valid()) return;
    // The version written is always 00, and the flags are two lowercase hex digits, so flags 1
    // become "01".
    carrier.set("traceparent", fmt::format("00-{}-{}-{:02x}", to_hex(context.trace_id), to_hex(context.span_id),
                                           context.trace_flags));
    if (!context.trace_state.empty()) carrier.set("tracestate", context.trace_state);
}

SpanContext W3CTraceContextPropagator::extract(const TextMapCarrier& carrier) const {
    const auto header = carrier.get("traceparent");
    if (!header) return {};
    const std::string_view text = trim_ows(*header);
    // version "-" trace id "-" parent id "-" flags, then more fields only in later versions.
    if (text.size() < 55 || text[2] != '-' || text[35] != '-' || text[52] != '-') return {};
    const auto version = hex_byte(text.substr(0, 2));
    if (!version || *version == 0xFF) return {};
    // Version 00 must end at the flags. A later version may carry more fields, but only after
    // another dash at position 55.
    if (*version == 0x00 ? text.size() != 55 : text.size() > 55 && text[55] != '-') return {};

    auto trace_id = trace_id_from_hex(text.substr(3, 32));
    auto span_id = span_id_from_hex(text.substr(36, 16));
    const auto flags = hex_byte(text.substr(53, 2));
    // Uppercase hex fails the helpers, and all-zero ids fail `is_valid`, so both cases yield the
    // empty context.
    if (!trace_id || !span_id || !flags || !trace_id->is_valid() || !span_id->is_valid()) return {};

    SpanContext context;
    context.trace_id = *trace_id;
    context.span_id = *span_id;
    context.trace_flags = *flags;
    context.is_remote = true;
    if (auto state = carrier.get("tracestate")) context.trace_state = checked_trace_state(*state);
    return context;
}

}  // namespace kestrelvane::telemetry
