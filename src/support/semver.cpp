/*
 * Parses, prints and orders semantic versions. parse_semver peels the text from the right: build
 * metadata after the first '+', then the pre-release after the first '-', then three core numbers.
 * It returns the first failure it meets as it is. compare_precedence orders by core numbers, then
 * by pre-release identifiers through compare_identifiers. It ignores build metadata, so versions
 * that differ only in build compare equal while operator== still tells them apart.
 */
#include "support/semver.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_numeric(std::string_view identifier) { return std::ranges::all_of(identifier, is_digit); }

// Checks run in order: empty or non-digit text fails, then a leading zero unless the text is
// exactly "0", then a value too large for 64 bits.
Result<std::uint64_t> parse_core_number(std::string_view text, std::string_view name) {
    if (text.empty() || !is_numeric(text)) {
        return fail(fmt::format("invalid {} version number \"{}\"", name, text));
    }
    if (text.size() > 1 && text.front() == '0') {
        return fail(fmt::format("leading zero in {} version number \"{}\"", name, text));
    }
    std::uint64_t value = 0;
    // from_chars reports out of range here, so "18446744073709551616", one past the largest 64-bit
    // value, fails as too large.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) {
        return fail(fmt::format("{} version number \"{}\" is too large", name, text));
    }
    return value;
}

// Splits at every '.' and checks each piece. Empty text, or a dot at either end or doubled, gives
// an empty identifier and fails. Only the pre-release sets `numeric_without_leading_zero`, so a
// build identifier may be "007".
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view name,
                                                   bool numeric_without_leading_zero) {
    std::vector<std::string> identifiers;
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        const auto identifier = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (identifier.empty()) {
            return fail(fmt::format("empty identifier in {}", name));
        }
        if (!std::ranges::all_of(identifier, is_identifier_char)) {
            return fail(fmt::format("invalid character in {} identifier \"{}\"", name, identifier));
        }
        // Only all-digit identifiers are checked: "0" and "0a1" pass, "01" fails.
        if (numeric_without_leading_zero && identifier.size() > 1 && identifier.front() == '0' &&
            is_numeric(identifier)) {
            return fail(fmt::format("leading zero in {} identifier \"{}\"", name, identifier));
        }
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos) {
            return identifiers;
        }
        start = dot + 1;
    }
}

// Numeric identifiers carry no leading zero, so a longer one is larger and
// equal lengths compare as text; no width limit applies.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        if (auto by_length = a.size() <=> b.size(); by_length != 0) {
            return by_length;
        }
        // The lengths are equal and there are no leading zeros, so text order is numeric order:
        // "19" < "21".
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Both alphanumeric: plain byte order, so "Beta" < "alpha" because upper case sorts first.
    return a.compare(b) <=> 0;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // '+' is split off first because build identifiers may contain '-'. Searching for '-' first
    // would cut "1.0.0+build-5" inside its build metadata.
    const auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), "build metadata", false);
        if (!build) return std::unexpected(build.error());
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first "-" starts the pre-release; later ones belong to it.
    const auto hyphen = text.find('-');
    if (hyphen != std::string_view::npos) {
        auto pre_release = parse_identifiers(text.substr(hyphen + 1), "pre-release", true);
        if (!pre_release) return std::unexpected(pre_release.error());
        version.pre_release = std::move(*pre_release);
        text = text.substr(0, hyphen);
    }

    const auto first_dot = text.find('.');
    const auto second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) {
        return fail(fmt::format("version \"{}\" needs major.minor.patch", text));
    }
    auto major = parse_core_number(text.substr(0, first_dot), "major");
    if (!major) return std::unexpected(major.error());
    auto minor = parse_core_number(text.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
    if (!minor) return std::unexpected(minor.error());
    auto patch = parse_core_number(text.substr(second_dot + 1), "patch");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string to_string(const SemVer& version) {
    std::string text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    // An empty list leaves out its separator, so a plain version prints as "1.2.3".
    if (!version.pre_release.empty()) {
        text += '-';
        text += fmt::format("{}", fmt::join(version.pre_release, "."));
    }
    if (!version.build.empty()) {
        text += '+';
        text += fmt::format("{}", fmt::join(version.build, "."));
    }
    return text;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto by_core = a.core() <=> b.core(); by_core != 0) {
        return by_core;
    }
    // No pre-release ranks above any pre-release.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // If the shorter list matches the start of the longer, the longer ranks higher: 1.0.0-alpha <
    // 1.0.0-alpha.1. Otherwise the first differing identifier decides: 1.0.0-alpha.1 <
    // 1.0.0-alpha.beta.
    const auto shared = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) {
            return order;
        }
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace support
