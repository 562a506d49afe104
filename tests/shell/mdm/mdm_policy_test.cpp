/*
 * Tests how the organization update policy is read. read_mdm_policy turns the raw text of three
 * named values into an MdmPolicy record. init_mdm_policy does the same from a PolicyValueSource
 * and logs the resulting mode at info level when any value is present. MdmPolicyCell creates its
 * source and reads the policy lazily, once, across threads. Values come from an in-memory map,
 * through either a lambda reader or a CountingSource, so each case states exactly what the machine
 * holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "framework/headless/fake_services.hpp"
#include "shell/mdm/mdm_policy.hpp"

namespace {

namespace mdm = kestrelvane::shell::mdm;
using mdm::MdmPolicy;
using mdm::PinnedVersion;
using mdm::UpdateChannel;
using mdm::UpdateMode;

using Values = std::map<std::string, std::string, std::less<>>;

// The reader keeps a reference to the map, so the map must outlive it. When asked is given, each
// requested name is recorded in order.
mdm::PolicyValueReader reader(const Values& values, std::vector<std::string>* asked = nullptr) {
    return [&values, asked](std::string_view name) -> std::optional<std::string> {
        if (asked != nullptr) asked->emplace_back(name);
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// Takes only the three numbers; pin_suffix below shows that a pre-release or build suffix is
// dropped.
PinnedVersion pinned(std::uint64_t major, std::uint64_t minor, std::uint64_t patch) {
    return {support::Version{major, minor, patch}};
}
// Unset stands for no usable text, meaning the value is absent or only spaces. Invalid stands for
// text that is present but not a full three-number version.
const PinnedVersion kUnset{PinnedVersion::Unset{}};
const PinnedVersion kInvalid{PinnedVersion::Invalid{}};

// In expected, the last field is false only in the "nothing" case. It is true whenever any value
// is present, even a blank or unrecognized one.
struct PolicyCase {
    const char* name;
    Values values;
    MdmPolicy expected;
};

class ReadMdmPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(ReadMdmPolicy, BuildsTheRecord) {
    const auto& c = GetParam();
    std::vector<std::string> asked;
    EXPECT_EQ(mdm::read_mdm_policy(reader(c.values, &asked)), c.expected);
    // All three names are asked in this fixed order whatever their contents.
    EXPECT_EQ(asked, (std::vector<std::string>{"UpdateMode", "UpdateChannel", "PinnedVersion"}));
}

// Mode text is trimmed of ASCII and Unicode spaces and lower-cased for A to Z only. "disabled" and
// "auto" map directly, an absent mode gives Auto, and any other text gives Manual, including
// blank, "off" and an unexpanded "%POLICY_MODE%". "beta" in any case, with surrounding spaces,
// gives Beta, and any other channel gives Stable. A pin may start with "v" and needs three
// numbers, so "24.1" is Invalid while blank is Unset.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadMdmPolicy,
    testing::Values(
        PolicyCase{"nothing", {}, {UpdateMode::Auto, UpdateChannel::Stable, kUnset, false}},
        PolicyCase{"disabled", {{"UpdateMode", "  DISABLED \t"}}, {UpdateMode::Disabled, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"auto", {{"UpdateMode", "Auto"}}, {UpdateMode::Auto, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"manual", {{"UpdateMode", "manual"}}, {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"off", {{"UpdateMode", "off"}}, {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"blank_mode", {{"UpdateMode", ""}}, {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"unicode_space", {{"UpdateMode", "\xE3\x80\x80" "disabled\xC2\xA0"}},
                   {UpdateMode::Disabled, UpdateChannel::Stable, kUnset, true}},
        // Read literally: no environment expansion.
        PolicyCase{"environment_reference", {{"UpdateMode", "%POLICY_MODE%"}},
                   {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"beta", {{"UpdateChannel", "Beta"}}, {UpdateMode::Auto, UpdateChannel::Beta, kUnset, true}},
        // Only A to Z are lower-cased: a dotted capital I is no "i".
        PolicyCase{"mode_non_ascii_case", {{"UpdateMode", "D\xC4\xB0SABLED"}},
                   {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"beta_space", {{"UpdateChannel", "beta "}}, {UpdateMode::Auto, UpdateChannel::Beta, kUnset, true}},
        PolicyCase{"preview", {{"UpdateChannel", "preview"}}, {UpdateMode::Auto, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"pin", {{"PinnedVersion", "v24.1.0"}}, {UpdateMode::Auto, UpdateChannel::Stable, pinned(24, 1, 0), true}},
        PolicyCase{"pin_suffix", {{"PinnedVersion", " 24.1.3-rc.1+b7 "}},
                   {UpdateMode::Auto, UpdateChannel::Stable, pinned(24, 1, 3), true}},
        PolicyCase{"pin_two_numbers", {{"PinnedVersion", "24.1"}}, {UpdateMode::Auto, UpdateChannel::Stable, kInvalid, true}},
        PolicyCase{"pin_spaces", {{"PinnedVersion", "   "}}, {UpdateMode::Auto, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"all", {{"UpdateMode", "manual"}, {"UpdateChannel", "BETA"}, {"PinnedVersion", "1.2.3"}},
                   {UpdateMode::Manual, UpdateChannel::Beta, pinned(1, 2, 3), true}}),
    [](const auto& info) { return std::string(info.param.name); });

class CountingSource final : public os::PolicyValueSource {
public:
    explicit CountingSource(Values values) : values_(std::move(values)) {}
    std::optional<std::string> read(std::string_view name) override {
        ++reads;
        auto found = values_.find(name);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    std::atomic<int> reads{0};

private:
    Values values_;
};

class InitMdmPolicy : public testing::Test {
protected:
    // The capturing logger is installed globally for each test and removed afterwards, so later
    // tests do not log into it.
    void SetUp() override { support::log::install(logger); }
    void TearDown() override { support::log::install(nullptr); }

    // Every line, at any level, is checked to carry the mdm target, but only info messages are
    // returned.
    std::vector<std::string> info_lines() const {
        std::vector<std::string> lines;
        for (const auto& line : logger->lines()) {
            EXPECT_EQ(line.target, "kestrelvane_desktop_lib::shell::mdm");
            if (line.level == support::log::Level::Info) lines.push_back(line.message);
        }
        return lines;
    }

    std::shared_ptr<framework::headless::CapturingLogger> logger =
        std::make_shared<framework::headless::CapturingLogger>();
};

TEST_F(InitMdmPolicy, LogsTheModeOfAManagedMachine) {
    // Expected lines follow the table: "disabled" logs Disabled, blank logs Manual and "auto" logs
    // Auto. A machine holding only an invalid pin still counts as managed and logs the default
    // mode, Auto.
    for (const char* mode : {"disabled", "", "auto"}) {
        CountingSource source(Values{{"UpdateMode", mode}, {"UpdateChannel", "beta"}});
        mdm::init_mdm_policy(source);
    }
    CountingSource pin_only(Values{{"PinnedVersion", "nonsense"}});
    mdm::init_mdm_policy(pin_only);
    EXPECT_EQ(info_lines(), (std::vector<std::string>{"organization-managed update policy: Disabled",
                                                      "organization-managed update policy: Manual",
                                                      "organization-managed update policy: Auto",
                                                      "organization-managed update policy: Auto"}));
}

// With no values at all, the result equals the default policy and nothing is logged.
TEST_F(InitMdmPolicy, SaysNothingOnAnUnmanagedMachine) {
    CountingSource source(Values{});
    EXPECT_EQ(mdm::init_mdm_policy(source), MdmPolicy{});
    EXPECT_TRUE(logger->lines().empty());
}

// Eight threads call get at once, and the factory yields to widen the race. Exactly one source
// must be made, every thread must get the same record, a later get must return it again, and the
// mode is logged once.
TEST_F(InitMdmPolicy, TheCellReadsOnceForEveryConcurrentFirstUser) {
    std::atomic<int> sources{0};
    mdm::MdmPolicyCell cell([&]() -> std::unique_ptr<os::PolicyValueSource> {
        ++sources;
        std::this_thread::yield();
        return std::make_unique<CountingSource>(Values{{"UpdateMode", "disabled"}});
    });
    std::vector<const MdmPolicy*> seen(8);
    std::vector<std::thread> users;
    for (int i = 0; i < 8; ++i) users.emplace_back([&, i] { seen[i] = &cell.get(); });
    for (auto& user : users) user.join();

    EXPECT_EQ(sources.load(), 1);
    for (const auto* policy : seen) {
        EXPECT_EQ(policy, seen[0]);
        EXPECT_EQ(policy->update_mode, UpdateMode::Disabled);
    }
    EXPECT_EQ(&cell.get(), seen[0]);
    EXPECT_EQ(info_lines(), std::vector<std::string>{"organization-managed update policy: Disabled"});
}

// These names are the ones the "organization-managed update policy" log lines use.
TEST(UpdateModeName, NamesEachMode) {
    EXPECT_EQ(mdm::update_mode_name(UpdateMode::Auto), "Auto");
    EXPECT_EQ(mdm::update_mode_name(UpdateMode::Manual), "Manual");
    EXPECT_EQ(mdm::update_mode_name(UpdateMode::Disabled), "Disabled");
}

}  // namespace
