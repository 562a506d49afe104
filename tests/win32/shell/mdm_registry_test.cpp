// The machine policy record read from the registry: fixtures written with the
// system's own reg.exe, read back through read_mdm_policy over the source the
// shell uses.

#include <gtest/gtest.h>

#include <ostream>

#include "child_process.hpp"
#include "framework/headless/fake_services.hpp"
#include "shell/mdm/mdm_policy.hpp"

namespace mdm_registry_test {

namespace mdm = kestrelvane::shell::mdm;
using mdm::MdmPolicy;
using mdm::PinnedVersion;
using mdm::UpdateChannel;
using mdm::UpdateMode;

// The policy key in the short root form reg.exe accepts. The values the tests add here are the
// ones the system source reads back.
const std::string kPolicyKey = "HKLM\\SOFTWARE\\Policies\\Kestrelvane\\Desktop";

struct RegValue {
    std::string name;
    std::string type;  // as reg.exe names it
    std::string data;
};

class RegistryPolicy : public testing::Test {
protected:
    void SetUp() override {
        // Names a mode, were a value's environment reference expanded.
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KV_TEST_POLICY_MODE", L"disabled"));
        // Each test starts with no key, which the no_key case and its all-default record depend
        // on.
        remove_key();
    }
    void TearDown() override { remove_key(); }

    static void remove_key() {
        // Status 1: there was no key to delete.
        auto status = kv_win32_test::run_to_end(kv_win32_test::system_program(L"reg.exe"),
                                                {"delete", kPolicyKey, "/f"});
        // reg.exe ends with 0 after deleting and with 1 when the key was absent. Any other status
        // fails the test.
        ASSERT_TRUE(status == 0u || status == 1u);
    }

    // /f overwrites without asking, so reg.exe never waits for input. The failure message shows
    // the value exactly as it was passed.
    static void add(const RegValue& value) {
        auto status = kv_win32_test::run_to_end(kv_win32_test::system_program(L"reg.exe"),
                                                {"add", kPolicyKey, "/v", value.name, "/t", value.type, "/d",
                                                 value.data, "/f"});
        ASSERT_EQ(status, 0u) << value.name << " " << value.type << " \"" << value.data << "\"";
    }

    static MdmPolicy read_through_the_system_source() {
        // A fresh source is made for each read, so every read sees the registry as it is now.
        auto source = mdm::system_policy_source();
        return mdm::read_mdm_policy([&](std::string_view name) { return source->read(name); });
    }
};

PinnedVersion pinned(std::uint64_t major, std::uint64_t minor, std::uint64_t patch) {
    return {support::Version{major, minor, patch}};
}
// Unset means no usable pin and Invalid means text that is there but is not a version. Three
// spaces give Unset, while 24.1 gives Invalid.
const PinnedVersion kUnset{PinnedVersion::Unset{}};
const PinnedVersion kInvalid{PinnedVersion::Invalid{}};

struct PolicyCase {
    const char* label;
    std::vector<RegValue> values;
    // The fields in order are update mode, channel, pinned version and a flag. In these cases the
    // flag is false only when no string value exists: with no key, or with only a REG_DWORD mode.
    MdmPolicy expected;

    friend void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.label; }
};

class RegistryPolicyCases : public RegistryPolicy, public testing::WithParamInterface<PolicyCase> {};

TEST_P(RegistryPolicyCases, BuildTheRecord) {
    // add's ASSERT leaves only add itself, so ASSERT_NO_FATAL_FAILURE stops the case here rather
    // than comparing against a half-written key.
    for (const auto& value : GetParam().values) ASSERT_NO_FATAL_FAILURE(add(value));
    EXPECT_EQ(read_through_the_system_source(), GetParam().expected);
}

// The cases show the reading rules. Text is trimmed and matched without regard to case. An unknown
// mode reads as Manual and an unknown channel as Stable. A REG_DWORD counts as absent, and
// REG_EXPAND_SZ text is taken literally. channel_long is 1104 characters, or 2210 bytes in UTF-16
// with the terminator, so it passes only if the reader gets the whole value.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RegistryPolicyCases,
    testing::Values(
        PolicyCase{"no_key", {}, {UpdateMode::Auto, UpdateChannel::Stable, kUnset, false}},
        PolicyCase{"mode_disabled_padded", {{"UpdateMode", "REG_SZ", " DISABLED "}},
                   {UpdateMode::Disabled, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"mode_auto", {{"UpdateMode", "REG_SZ", "Auto"}},
                   {UpdateMode::Auto, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"mode_off", {{"UpdateMode", "REG_SZ", "off"}},
                   {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"mode_blank", {{"UpdateMode", "REG_SZ", ""}},
                   {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        // Read literally, not expanded.
        PolicyCase{"mode_expand_sz_not_expanded", {{"UpdateMode", "REG_EXPAND_SZ", "%KV_TEST_POLICY_MODE%"}},
                   {UpdateMode::Manual, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"mode_dword_is_absent", {{"UpdateMode", "REG_DWORD", "1"}},
                   {UpdateMode::Auto, UpdateChannel::Stable, kUnset, false}},
        PolicyCase{"channel_beta_space", {{"UpdateChannel", "REG_SZ", "Beta "}},
                   {UpdateMode::Auto, UpdateChannel::Beta, kUnset, true}},
        PolicyCase{"channel_preview", {{"UpdateChannel", "REG_SZ", "preview"}},
                   {UpdateMode::Auto, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"channel_multi_sz", {{"UpdateChannel", "REG_MULTI_SZ", "beta"}},
                   {UpdateMode::Auto, UpdateChannel::Beta, kUnset, true}},
        // Over the first 2048-byte read.
        PolicyCase{"channel_long", {{"UpdateChannel", "REG_SZ", "beta" + std::string(1100, ' ')}},
                   {UpdateMode::Auto, UpdateChannel::Beta, kUnset, true}},
        PolicyCase{"pin_with_v", {{"PinnedVersion", "REG_SZ", "v24.1.0"}},
                   {UpdateMode::Auto, UpdateChannel::Stable, pinned(24, 1, 0), true}},
        PolicyCase{"pin_two_numbers", {{"PinnedVersion", "REG_SZ", "24.1"}},
                   {UpdateMode::Auto, UpdateChannel::Stable, kInvalid, true}},
        PolicyCase{"pin_spaces", {{"PinnedVersion", "REG_SZ", "   "}},
                   {UpdateMode::Auto, UpdateChannel::Stable, kUnset, true}},
        PolicyCase{"all_three",
                   {{"UpdateMode", "REG_SZ", "manual"},
                    {"UpdateChannel", "REG_SZ", "BETA"},
                    {"PinnedVersion", "REG_SZ", "1.2.3"}},
                   {UpdateMode::Manual, UpdateChannel::Beta, pinned(1, 2, 3), true}}),
    [](const auto& info) { return std::string(info.param.label); });

// The process-wide cell over the shell's own source: one read, one Info record,
// and later changes of the registry go unseen.
TEST_F(RegistryPolicy, TheCellReadsTheRegistryOnceAndLogsOnce) {
    // The logger is installed process-wide. It is removed again before the lines are checked, so
    // nothing logged later lands in it.
    auto logger = std::make_shared<framework::headless::CapturingLogger>();
    support::log::install(logger);
    ASSERT_NO_FATAL_FAILURE(add({"UpdateMode", "REG_SZ", "disabled"}));

    // The cell is made after the value is written, and its first get reads the registry and logs.
    const mdm::MdmPolicyCell cell;
    EXPECT_EQ(cell.get().update_mode, UpdateMode::Disabled);
    ASSERT_NO_FATAL_FAILURE(add({"UpdateMode", "REG_SZ", "auto"}));
    // The result is still Disabled, though the registry now says auto, because the cell keeps its
    // first read.
    EXPECT_EQ(cell.get().update_mode, UpdateMode::Disabled);
    support::log::install(nullptr);

    std::vector<std::string> info;
    for (const auto& line : logger->lines()) {
        if (line.level == support::log::Level::Info) info.push_back(line.target + ": " + line.message);
    }
    // Exactly one Info line is expected, since a second read or log would add another entry.
    EXPECT_EQ(info, std::vector<std::string>{
                        "kestrelvane_desktop_lib::shell::mdm: organization-managed update policy: Disabled"});
}

}  // namespace mdm_registry_test

