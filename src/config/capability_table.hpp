#pragma once

// Which page may invoke which command: the resolved grants the framework's
// check consults before every page command, and the authority that carries
// them with the permission manifests.

#include <string_view>
#include <vector>

#include "config/platform_manifests.hpp"
#include "framework/acl.hpp"
#include "support/error.hpp"

namespace kestrelvane::config {

// The 113 keys with their grants. Hosted-origin grants carry the pattern
// `app_origin` + "/*"; fails when that pattern does not compile.
support::Result<framework::CapabilityTable> build_capability_table(std::string_view app_origin);

// The manifests (keyed by name), the table, nothing denied, no scopes; the
// shell's own commands are subject to the table when their manifest is among
// the manifests.
framework::CommandAuthority build_authority(std::vector<NamedManifest> manifests,
                                            framework::CapabilityTable table);

}  // namespace kestrelvane::config
