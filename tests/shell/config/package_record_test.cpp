/*
 * Checks that build_package_record parses the product version as a strict semantic version and
 * fills the package fields from the configuration constants, and that to_package_info prints the
 * version back in full.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/package_record.hpp"

namespace kestrelvane::config {
namespace {

TEST(PackageRecord, ParsesTheProductVersion) {
    auto record = build_package_record(PRODUCT_VERSION);
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(record->display_name, "Kestrelvane");
    // core() compares only major, minor and patch; the two checks below cover the pre-release and
    // build parts.
    EXPECT_EQ(record->package_version.core(), (support::Version{24, 0, 2}));
    EXPECT_TRUE(record->package_version.pre_release.empty());
    EXPECT_TRUE(record->package_version.build.empty());
    EXPECT_EQ(record->authors, AUTHORS);
    EXPECT_EQ(record->description, DESCRIPTION);
    EXPECT_EQ(record->package_name, "kestrelvane-desktop");
}

TEST(PackageRecord, RefusesAVersionThatIsNotSemantic) {
    // Rejected in turn: a missing patch part, a leading "v", a zero-padded component and an empty
    // string.
    for (auto text : {"24.0", "v24.0.2", "24.0.02", ""}) {
        EXPECT_FALSE(build_package_record(text)) << text;
    }
}

TEST(PackageRecord, FrameworkFormPrintsTheVersion) {
    // Pre-release and build metadata must both survive the trip through to_package_info.
    auto record = build_package_record("24.0.2-beta.1+7");
    ASSERT_TRUE(record);
    const auto info = to_package_info(*record);
    EXPECT_EQ(info.version, "24.0.2-beta.1+7");
    EXPECT_EQ(info.display_name, "Kestrelvane");
    EXPECT_EQ(info.package_name, "kestrelvane-desktop");
    EXPECT_EQ(info.authors, AUTHORS);
    EXPECT_EQ(info.description, DESCRIPTION);
}

}  // namespace
}  // namespace kestrelvane::config
