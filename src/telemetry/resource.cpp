/*
 * Builds the Resource describing this process from the tracing stack's identity and two OTEL
 * environment variables. `detect_resource` starts from the SDK attributes, then merges the parsed
 * OTEL_RESOURCE_ATTRIBUTES over them, then settles `service.name`. Parsing splits on commas, trims
 * blanks, and percent-decodes each key and value. Any decoding failure rejects the whole variable.
 */
#include "telemetry/resource.hpp"

#include <optional>
#include <string>

#include "support/log.hpp"
#include "support/utf8.hpp"
#include "telemetry/log_target.hpp"

namespace kestrelvane::telemetry {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    // `last` cannot be npos here because a non-blank character exists.
    return text.substr(first, last - first + 1);
}

// Both letter cases are accepted, unlike the lowercase-only parsing of trace headers.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // `i` is the '%', so two more characters must follow. For example, "a%4" with size 3 and
        // '%' at 1 leaves 2 and fails.
        if (text.size() - i < 3) return std::nullopt;
        const int hi = hex_value(text[i + 1]);
        const int lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%41" becomes the single byte 0x41, and `i` then skips both hex digits.
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    // Decoded bytes may form multibyte sequences, so validity is only checked on the finished
    // string.
    if (!support::is_valid_utf8(out)) return std::nullopt;
    return out;
}

std::optional<Attributes> parse_resource_attributes(std::string_view text) {
    Attributes parsed;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view member = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (member.empty()) continue;
        const auto equals = member.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        auto key = percent_decode(trim(member.substr(0, equals)));
        // Trimming happens before decoding, so an encoded blank survives: "k=%20v" gives the value
        // " v". An empty value is allowed; an empty key is not.
        auto value = percent_decode(trim(member.substr(equals + 1)));
        if (!key || key->empty() || !value) return std::nullopt;
        parsed.set(*key, std::move(*value));
    }
    return parsed;
}

}  // namespace

// Starts from a full copy, so attributes absent from `updates` are kept unchanged.
Resource Resource::merged_with(const Attributes& updates) const {
    Resource merged = *this;
    for (const auto& attribute : updates.items()) merged.attributes.set(attribute.key, attribute.value);
    return merged;
}

Resource detect_resource(const EnvLookup& env) {
    Resource resource;
    resource.attributes.set("telemetry.sdk.name", std::string(kTracingSdkName));
    resource.attributes.set("telemetry.sdk.language", std::string("cpp"));

    if (auto raw = env("OTEL_RESOURCE_ATTRIBUTES")) {
        if (auto parsed = parse_resource_attributes(*raw)) {
            // Merging over the SDK attributes lets the variable replace `telemetry.sdk.name` or
            // `telemetry.sdk.language` too.
            resource = resource.merged_with(*parsed);
        } else {
            support::log::warn(kLogTarget, "OTEL_RESOURCE_ATTRIBUTES does not decode; ignored");
        }
    }

    // An empty variable counts as unset, as for every standard OTEL_* variable.
    if (auto name = env("OTEL_SERVICE_NAME"); name && !name->empty()) {
        // This runs after the merge, so OTEL_SERVICE_NAME overrides a `service.name` given in
        // OTEL_RESOURCE_ATTRIBUTES.
        resource.attributes.set("service.name", std::move(*name));
    } else if (resource.attributes.find("service.name") == nullptr) {
        // The fallback applies only when neither variable supplied a name.
        resource.attributes.set("service.name", std::string("unknown_service"));
    }
    return resource;
}

}  // namespace kestrelvane::telemetry
