/*
 * Checks, through one parameterized table, when accept_update_text takes a candidate version over
 * the running one. With no pin, the rows expect acceptance only for a strictly greater semantic
 * version. A release outranks its own prerelease, numeric identifiers sort below text ones, and a
 * longer identifier list wins a tie. Build metadata still orders versions: by numeric value, then
 * by length, then below text, and always below a prerelease difference. A leading v on the offer
 * is allowed, but a two-part version is refused. With a pin, a candidate whose major.minor.patch
 * equals the pin is taken even as a downgrade or prerelease, except when the running version is
 * already at the pin.
 */
#include <gtest/gtest.h>

#include <string>

#include "updater/accept_update.hpp"

namespace {

using kestrelvane::shell::mdm::PinnedVersion;
using kestrelvane::updater::accept_update_text;

// A default-constructed pin; rows built with it expect plain newest-wins ordering.
PinnedVersion unset() { return {}; }
PinnedVersion pinned(std::uint64_t major, std::uint64_t minor, std::uint64_t patch) {
    return {support::Version{major, minor, patch}};
}
// Built from the Invalid alternative, so the pin carries no version; both rows using it expect
// refusal.
PinnedVersion invalid() { return {PinnedVersion::Invalid{}}; }

struct Case {
    const char* name;
    PinnedVersion pin;
    std::string current;
    std::string candidate;
    bool accepted;
};

class AcceptUpdate : public testing::TestWithParam<Case> {};

TEST_P(AcceptUpdate, DecidesUnderThePin) {
    const auto& c = GetParam();
    // The streamed pair names the failing transition next to the row's test name.
    EXPECT_EQ(accept_update_text(c.pin, c.current, c.candidate), c.accepted) << c.current << " -> " << c.candidate;
}

// The last argument names each instance after the row's name field, so those names must be unique
// and made only of characters gtest allows in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptUpdate,
    testing::Values(
        Case{"unset_newer_patch", unset(), "24.0.2", "24.0.3", true},
        Case{"unset_same", unset(), "24.0.2", "24.0.2", false},
        Case{"unset_older", unset(), "24.0.2", "24.0.1", false},
        Case{"unset_newer_prerelease_core", unset(), "24.0.2", "24.1.0-beta.1", true},
        Case{"unset_release_over_own_prerelease", unset(), "24.0.2-beta.3", "24.0.2", true},
        Case{"unset_lower_prerelease", unset(), "24.0.2-beta.3", "24.0.2-beta.2", false},
        Case{"unset_numeric_below_alpha", unset(), "24.0.2-1", "24.0.2-alpha", true},
        Case{"unset_more_identifiers", unset(), "24.0.2-beta", "24.0.2-beta.1", true},
        Case{"unset_build_over_empty", unset(), "24.0.2", "24.0.2+build.7", true},
        Case{"unset_empty_build_below", unset(), "24.0.2+build.7", "24.0.2", false},
        Case{"unset_build_digits_by_value", unset(), "24.0.2+9", "24.0.2+10", true},
        Case{"unset_build_zero_below_double_zero", unset(), "24.0.2+0", "24.0.2+00", true},
        Case{"unset_build_double_zero_above_zero", unset(), "24.0.2+00", "24.0.2+0", false},
        Case{"unset_build_digits_below_text", unset(), "24.0.2+abc", "24.0.2+5", false},
        Case{"unset_build_text_ascii", unset(), "24.0.2+abc", "24.0.2+abd", true},
        Case{"unset_build_longer", unset(), "24.0.2+a", "24.0.2+a.b", true},
        Case{"unset_prerelease_beats_build", unset(), "24.0.2+z", "24.0.2-rc.1+zz", false},
        Case{"unset_leading_v_offer", unset(), "24.0.2", "v24.1.0", true},
        Case{"unset_not_semver", unset(), "24.0.2", "24.1", false},
        Case{"pinned_downgrade", pinned(24, 0, 0), "24.0.2", "24.0.0", true},
        Case{"pinned_other", pinned(24, 0, 0), "24.0.2", "24.0.3", false},
        Case{"pinned_prerelease_ignored", pinned(24, 0, 0), "24.0.2", "24.0.0-rc.1", true},
        Case{"pinned_running_version", pinned(24, 0, 2), "24.0.2", "24.0.2", false},
        Case{"pinned_running_version_build", pinned(24, 0, 2), "24.0.2", "24.0.2+build.9", false},
        Case{"pinned_running_version_newer", pinned(24, 0, 2), "24.0.2", "24.0.3", false},
        Case{"invalid_newer", invalid(), "24.0.2", "25.0.0", false},
        Case{"invalid_build", invalid(), "24.0.2", "24.0.2+build.1", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
