#pragma once

// The package information of the application.

#include <string>
#include <string_view>

#include "framework/app_context.hpp"
#include "support/error.hpp"
#include "support/semver.hpp"

namespace kestrelvane::config {

inline constexpr std::string_view PACKAGE_NAME = "kestrelvane-desktop";

struct PackageRecord {
    std::string display_name;
    support::SemVer package_version;  // the application version the shell reports
    std::string authors;
    std::string description;
    std::string package_name;
};

// Fails only when the version text is not a semantic version.
support::Result<PackageRecord> build_package_record(std::string_view version_text);

// The form the framework carries: the version printed.
framework::PackageInfo to_package_info(const PackageRecord& record);

}  // namespace kestrelvane::config
