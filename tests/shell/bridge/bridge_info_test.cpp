// The exact answer of `bridge_info` for the machine policy cases.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "shell/bridge/bridge_info.hpp"
#include "shell/mdm/mdm_policy.hpp"

namespace kestrelvane::shell::bridge {
namespace {

// Holds the JSON array text of the eleven capability names in the order the record is expected to
// list them. Both the exact text in expected_json and the eleven-entry comparison in
// CapabilitiesAreACompleteFreshCopy depend on this order.
constexpr const char* kCapabilities =
    R"(["tray","quick-ask-hotkey","notifications","autostart","deep-link","offline-key","desktop-signin",)"
    R"("open-external","capture-panel","capture-consent","updater"])";

// Hands read_mdm_policy a lookup that answers each asked name from the map, or nullopt when the
// map lacks it. A row therefore lists only the machine values it sets, and every other name reads
// as absent.
mdm::MdmPolicy policy_of(std::map<std::string, std::string> values) {
    return mdm::read_mdm_policy([&](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    });
}

// Builds the exact compact text with no spaces and the members in a fixed order. The platform is
// taken from bridge_platform(), so the expectation holds on every build platform. For example,
// (false, "auto", "stable") ends in
// ,"managed":false,"updateMode":"auto","updateChannel":"stable"}.
std::string expected_json(const std::string& version, bool managed, const std::string& mode,
                          const std::string& channel) {
    return R"({"bridgeVersion":1,"appVersion":")" + version + R"(","platform":")" + std::string(bridge_platform()) +
           R"(","capabilities":)" + kCapabilities + R"(,"managed":)" + (managed ? "true" : "false") +
           R"(,"updateMode":")" + mode + R"(","updateChannel":")" + channel + R"("})";
}

// One table row: the name becomes the test's name suffix, values are the machine policy entries,
// and the last three are the expected managed flag, update mode and update channel.
struct PolicyCase {
    const char* name;
    std::map<std::string, std::string> values;
    bool managed;
    const char* mode;
    const char* channel;
};

class BridgeInfoPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(BridgeInfoPolicy, AnswersTheExactRecord) {
    const auto& row = GetParam();
    // Policy values pass through read_mdm_policy and bridge_policy before reaching the record, so
    // each row checks that whole chain.
    const auto info = bridge_info_record("24.0.2", bridge_policy(policy_of(row.values)));
    EXPECT_EQ(bridge_info_json_text(info), expected_json("24.0.2", row.managed, row.mode, row.channel));
    // The value the page receives holds the same members.
    EXPECT_EQ(bridge_info_json(info).dump(), bridge_info_json_text(info));
}

// The rows expect any present value to make the record managed, even a blank UpdateMode or only a
// PinnedVersion. They expect a blank or unknown mode to give "manual", and a mode with padding and
// capitals to be trimmed and folded ("  DISABLED " gives "disabled"). They expect a channel other
// than beta to fall back to "stable" ("nightly" gives "stable").
INSTANTIATE_TEST_SUITE_P(
    Bridge, BridgeInfoPolicy,
    testing::Values(PolicyCase{"NoPolicy", {}, false, "auto", "stable"},
                    PolicyCase{"BlankUpdateMode", {{"UpdateMode", ""}}, true, "manual", "stable"},
                    PolicyCase{"BetaChannelAlone", {{"UpdateChannel", "beta"}}, true, "auto", "beta"},
                    PolicyCase{"DisabledShouting", {{"UpdateMode", "  DISABLED "}}, true, "disabled", "stable"},
                    PolicyCase{"AutoAndOtherChannel", {{"UpdateMode", "auto"}, {"UpdateChannel", "nightly"}}, true,
                               "auto", "stable"},
                    PolicyCase{"PinOnly", {{"PinnedVersion", "24.0.1"}}, true, "auto", "stable"},
                    PolicyCase{"UnknownMode", {{"UpdateMode", "weekly"}}, true, "manual", "stable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeInfo, VersionIsWrittenAsGiven) {
    // A version with prerelease and build parts must come out unchanged, and a default
    // BridgePolicy must read as unmanaged, "auto" and "stable".
    const auto info = bridge_info_record("24.1.0-beta.2+build.7", BridgePolicy{});
    EXPECT_EQ(bridge_info_json_text(info), expected_json("24.1.0-beta.2+build.7", false, "auto", "stable"));
}

TEST(BridgeInfo, CapabilitiesAreACompleteFreshCopy) {
    auto first = bridge_info_record("1.0.0", BridgePolicy{});
    // Shortening the first record's list must leave a later record with all eleven entries equal
    // to BRIDGE_CAPABILITIES. This shows each record gets its own copy rather than shared storage.
    first.capabilities.pop_back();
    const auto second = bridge_info_record("1.0.0", BridgePolicy{});
    ASSERT_EQ(second.capabilities.size(), 11u);
    EXPECT_TRUE(std::equal(second.capabilities.begin(), second.capabilities.end(), BRIDGE_CAPABILITIES.begin()));
}

}  // namespace
}  // namespace kestrelvane::shell::bridge
