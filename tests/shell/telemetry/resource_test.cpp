/*
 * Tests detect_resource, which builds a Resource from variables read through a fake environment,
 * and Resource::merged_with. Detection supplies the SDK name and language and a service name that
 * defaults to unknown_service; OTEL_RESOURCE_ATTRIBUTES adds percent-decoded key=value pairs, and
 * a non-empty OTEL_SERVICE_NAME overrides any service.name from that list. A list with any
 * undecodable entry is dropped entirely.
 */
#include "telemetry/resource.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/fake_environment.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::telemetry {
namespace {

using telemetry_test::fake_environment;
using telemetry_test::Variables;

// Returns the attribute's string value, or nullopt when the key is absent; std::get throws if the
// attribute holds a non-string.
std::optional<std::string> text_of(const Resource& resource, std::string_view key) {
    const auto* value = resource.attributes.find(key);
    if (value == nullptr) return std::nullopt;
    return std::get<std::string>(*value);
}

TEST(DetectResource, WithoutVariablesHasTheStackIdentityAndAnUnknownService) {
    const Resource resource = detect_resource(fake_environment({}));
    EXPECT_EQ(text_of(resource, "service.name"), "unknown_service");
    EXPECT_EQ(text_of(resource, "telemetry.sdk.name"), std::string(kTracingSdkName));
    EXPECT_EQ(text_of(resource, "telemetry.sdk.language"), "cpp");
    // Exactly three attributes, so nothing else is detected without variables.
    EXPECT_EQ(resource.attributes.items().size(), 3u);
}

// Blanks around entries are trimmed, %20, %2C and %3D decode to space, comma and equals in keys as
// well as values, and the empty entry between the two commas is skipped.
TEST(DetectResource, DecodesResourceAttributesAndLetsTheServiceNameVariableWin) {
    const Resource resource = detect_resource(fake_environment(
        {{"OTEL_SERVICE_NAME", "from-variable"},
         {"OTEL_RESOURCE_ATTRIBUTES", " service.name=from-list , team=desk%20top%2Capps,eq%3Dkey=a%3Db,,host.arch=x86_64"}}));
    EXPECT_EQ(text_of(resource, "service.name"), "from-variable");
    EXPECT_EQ(text_of(resource, "team"), "desk top,apps");
    EXPECT_EQ(text_of(resource, "eq=key"), "a=b");
    EXPECT_EQ(text_of(resource, "host.arch"), "x86_64");
}

// An empty OTEL_SERVICE_NAME counts as unset here, so the listed name applies.
TEST(DetectResource, TakesTheServiceNameFromTheListWhenTheVariableIsEmpty) {
    const Resource resource = detect_resource(
        fake_environment({{"OTEL_SERVICE_NAME", ""}, {"OTEL_RESOURCE_ATTRIBUTES", "service.name=listed"}}));
    EXPECT_EQ(text_of(resource, "service.name"), "listed");
}

class UndecodableResourceAttributes : public testing::TestWithParam<std::string> {};

// Each parameter follows a good entry, so the test shows that one bad entry also discards good=1
// before it.
TEST_P(UndecodableResourceAttributes, AreIgnoredAsAWhole) {
    const Resource resource =
        detect_resource(fake_environment({{"OTEL_RESOURCE_ATTRIBUTES", "good=1," + GetParam()}}));
    EXPECT_EQ(resource.attributes.find("good"), nullptr);
    EXPECT_EQ(text_of(resource, "service.name"), "unknown_service");
}

// A pair with no =, an empty key, and percent escapes that are cut short, not hex, or decode to
// bytes the decoder rejects.
INSTANTIATE_TEST_SUITE_P(Cases, UndecodableResourceAttributes,
                         testing::Values("novalue", "=value", "bad=%2", "bad=%zz", "bad=%", "bad=%C3%28"),
                         param_names::spelled_text);

// service.name is in both, so the updates' value wins; team is only in the original and
// cloud.provider only in the updates.
TEST(Resource, MergeLetsTheGivenAttributesWinAndKeepsTheRest) {
    Resource detected;
    detected.attributes.set("service.name", std::string("detected"));
    detected.attributes.set("team", std::string("apps"));
    Attributes updates;
    updates.set("service.name", std::string("kestrelvane-desktop"));
    updates.set("cloud.provider", std::string("aws"));

    const Resource merged = detected.merged_with(updates);
    EXPECT_EQ(text_of(merged, "service.name"), "kestrelvane-desktop");
    EXPECT_EQ(text_of(merged, "team"), "apps");
    EXPECT_EQ(text_of(merged, "cloud.provider"), "aws");
    // Three entries show the shared key was replaced, not duplicated.
    EXPECT_EQ(merged.attributes.items().size(), 3u);
    EXPECT_EQ(text_of(detected, "service.name"), "detected");  // the original is untouched
}

}  // namespace
}  // namespace kestrelvane::telemetry
