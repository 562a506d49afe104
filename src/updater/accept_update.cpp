/*
 * Decides whether a candidate version replaces the current one. With no pin and the same core,
 * pre-release precedence and then build metadata can accept a newer build. In every other case,
 * both versions are rendered back to text, parsed by support::parse_version and compared. When
 * unpinned, the higher result is taken; when a pin is set, only one equal to the pinned value is
 * taken. The text entry point strips leading "v"s and refuses anything that does not parse.
 */
#include "updater/accept_update.hpp"

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

namespace kestrelvane::updater {

namespace {

bool all_digits(std::string_view text) {
    // The empty string does not count as all digits, so an empty identifier is compared as text.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Digit runs by value with leading zeros ignored; equal values: shorter first.
std::strong_ordering compare_digit_runs(std::string_view a, std::string_view b) {
    // An all-zero run strips to empty, so "000" equals "0" by value.
    const auto strip = [](std::string_view text) {
        const auto first = text.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : text.substr(first);
    };
    const auto sa = strip(a);
    const auto sb = strip(b);
    // A longer stripped run is the larger number, so "12" beats "9" before any digit is compared.
    if (auto by_length = sa.size() <=> sb.size(); by_length != 0) return by_length;
    if (auto by_digits = sa.compare(sb) <=> 0; by_digits != 0) return by_digits;
    // Equal values fall back to raw length, so "07" sorts after "7" and no two different runs
    // compare equal.
    return a.size() <=> b.size();
}

std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
    const bool da = all_digits(a);
    const bool db = all_digits(b);
    if (da && db) return compare_digit_runs(a, b);
    // Numeric identifiers rank below alphanumeric ones, so "9" < "alpha".
    if (da != db) return da ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // When either list is empty, the empty one is lower and two empty lists are equal; {} against
    // {"1"} gives false <=> true, which is less.
    if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
    const auto shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_build_identifier(a[i], b[i]); order != 0) return order;
    }
    // When every shared identifier is equal, the longer list wins, so {"1"} < {"1","0"}.
    return a.size() <=> b.size();
}

// Every leading "v" is removed, so "vv1.2.0" is parsed as "1.2.0".
std::string_view without_leading_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

}  // namespace

bool accept_update(const shell::mdm::PinnedVersion& pin, const support::SemVer& current,
                   const support::SemVer& candidate) {
    if (pin.is_unset() && candidate.core() == current.core()) {
        // Same core: the pre-release decides, then the build metadata.
        auto order = support::compare_precedence(candidate, current);
        // Build metadata decides only when precedence ties; for example, 1.2.0+2 beats 1.2.0+1
        // because the digit run 2 > 1.
        if (order == 0) order = compare_build(candidate.build, current.build);
        // A result that is not greater does not refuse the candidate here; control falls through
        // to the comparison below.
        if (order > 0) return true;
    }
    const auto current_core = support::parse_version(support::to_string(current));
    const auto candidate_core = support::parse_version(support::to_string(candidate));
    // If either version fails this second parse, the update is refused.
    if (!current_core || !candidate_core) return false;
    if (*current_core == *candidate_core) return false;
    if (pin.is_unset()) return *candidate_core > *current_core;
    // With a pin, only a candidate equal to the pinned value is taken, whether it is above or
    // below the current one.
    if (const auto* pinned = pin.pinned()) return *candidate_core == *pinned;
    // A pin that is set but yields no pinned value accepts nothing.
    return false;
}

bool accept_update_text(const shell::mdm::PinnedVersion& pin, std::string_view current, std::string_view candidate) {
    auto current_version = support::parse_semver(without_leading_v(current));
    auto candidate_version = support::parse_semver(without_leading_v(candidate));
    if (!current_version || !candidate_version) return false;
    return accept_update(pin, *current_version, *candidate_version);
}

}  // namespace kestrelvane::updater
