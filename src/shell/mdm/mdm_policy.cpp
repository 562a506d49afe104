/*
 * Reads three named policy values into an MdmPolicy record and keeps one record for the process.
 * read_mdm_policy marks the record managed when any value is present and maps each text through a
 * lenient parser that never fails. MdmPolicyCell builds its record under a once flag on the first
 * get, so the source is created and read a single time and later calls share the same reference.
 */
#include "shell/mdm/mdm_policy.hpp"

#include <fmt/format.h>

#include "support/log.hpp"
#include "support/white_space.hpp"

#ifdef _WIN32
#include "os/win32/policy_registry.hpp"
#else
#include "shell/mdm/policy_file.hpp"
#endif

namespace kestrelvane::shell::mdm {

namespace {

// Only A to Z are folded; other bytes, UTF-8 included, pass unchanged.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Absent means Auto, but any present text other than disabled or auto becomes Manual, blank
// included: "" trims to "" and matches neither.
UpdateMode read_mode(const std::optional<std::string>& value) {
    if (!value) return UpdateMode::Auto;
    const std::string mode = ascii_lower(support::trim_white_space(*value));
    if (mode == "disabled") return UpdateMode::Disabled;
    if (mode == "auto") return UpdateMode::Auto;
    return UpdateMode::Manual;
}

// Only "beta" after trimming and folding selects Beta; anything else, such as "beta2", is Stable.
UpdateChannel read_channel(const std::optional<std::string>& value) {
    if (!value) return UpdateChannel::Stable;
    return ascii_lower(support::trim_white_space(*value)) == "beta" ? UpdateChannel::Beta : UpdateChannel::Stable;
}

// A blank pin is Unset like an absent one, while text parse_version rejects is kept apart as
// Invalid.
PinnedVersion read_pin(const std::optional<std::string>& value) {
    if (!value) return {PinnedVersion::Unset{}};
    const std::string_view pin = support::trim_white_space(*value);
    if (pin.empty()) return {PinnedVersion::Unset{}};
    if (auto version = support::parse_version(pin)) return {*version};
    return {PinnedVersion::Invalid{}};
}

}  // namespace

std::string_view update_mode_name(UpdateMode mode) {
    switch (mode) {
        case UpdateMode::Auto: return "Auto";
        case UpdateMode::Manual: return "Manual";
        case UpdateMode::Disabled: return "Disabled";
    }
    // Reached only for a value outside the three enumerators.
    return "Auto";
}

MdmPolicy read_mdm_policy(const PolicyValueReader& read_value) {
    const auto mode = read_value("UpdateMode");
    const auto channel = read_value("UpdateChannel");
    const auto pin = read_value("PinnedVersion");
    MdmPolicy policy;
    // Presence, not validity, makes the machine managed: an empty UpdateChannel alone is enough.
    policy.managed = mode.has_value() || channel.has_value() || pin.has_value();
    policy.update_mode = read_mode(mode);
    policy.update_channel = read_channel(channel);
    policy.pinned_version = read_pin(pin);
    return policy;
}

MdmPolicy init_mdm_policy(os::PolicyValueSource& source) {
    MdmPolicy policy = read_mdm_policy([&](std::string_view name) { return source.read(name); });
    if (policy.managed) {
        support::log::info(LOG_TARGET, fmt::format("organization-managed update policy: {}",
                                                   update_mode_name(policy.update_mode)));
    }
    return policy;
}

std::unique_ptr<os::PolicyValueSource> system_policy_source() {
#ifdef _WIN32
    return std::make_unique<os::win32::RegistryPolicySource>();
#else
    return std::make_unique<PolicyFileSource>();
#endif
}

MdmPolicyCell::MdmPolicyCell(SourceFactory make_source) : make_source_(std::move(make_source)) {}

const MdmPolicy& MdmPolicyCell::get() const {
    // If the build throws, std::call_once leaves the flag unset and the next get tries again.
    std::call_once(once_, [this] {
        auto source = make_source_();
        policy_ = init_mdm_policy(*source);
    });
    return policy_;
}

// The function-local static defers building the cell, and so reading the system source, until the
// first call.
const MdmPolicy& force_mdm_policy() {
    static const MdmPolicyCell cell;
    return cell.get();
}

}  // namespace kestrelvane::shell::mdm
