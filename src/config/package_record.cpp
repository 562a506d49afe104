/*
 * Fills the package record from build constants and a parsed version, and prints it back into the
 * framework's string form.
 */
#include "config/package_record.hpp"

#include "config/app_config.hpp"
#include "config/build_settings.hpp"

namespace kestrelvane::config {

support::Result<PackageRecord> build_package_record(std::string_view version_text) {
    PackageRecord record;
    record.display_name = std::string(PRODUCT_NAME);
    auto version = support::parse_semver(version_text);
    // A parse error returns before the partly filled record is used, so no record without a
    // version escapes.
    if (!version) return std::unexpected(version.error());
    record.package_version = std::move(*version);
    record.authors = std::string(AUTHORS);
    record.description = std::string(DESCRIPTION);
    record.package_name = std::string(PACKAGE_NAME);
    return record;
}

framework::PackageInfo to_package_info(const PackageRecord& record) {
    return framework::PackageInfo{
        .display_name = record.display_name,
        .version = support::to_string(record.package_version),
        .authors = record.authors,
        .description = record.description,
        .package_name = record.package_name,
    };
}

}  // namespace kestrelvane::config
