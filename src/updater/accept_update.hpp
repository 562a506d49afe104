#pragma once

// Whether a release offered by the feed is taken as an update, under the
// organisation's pinned version.

#include <string_view>

#include "shell/mdm/mdm_policy.hpp"
#include "support/semver.hpp"

namespace kestrelvane::updater {

bool accept_update(const shell::mdm::PinnedVersion& pin, const support::SemVer& current,
                   const support::SemVer& candidate);

// Texts as the update facility hands them over: a text that is not a
// semantic version (after any leading "v") is never accepted.
bool accept_update_text(const shell::mdm::PinnedVersion& pin, std::string_view current, std::string_view candidate);

}  // namespace kestrelvane::updater
