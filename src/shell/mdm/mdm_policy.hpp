#pragma once

// The machine policy record: how an organisation controls self-update. Read
// once, on first use, and never again during the process's life.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "os/policy_source.hpp"
#include "support/version.hpp"

namespace kestrelvane::shell::mdm {

inline constexpr std::string_view LOG_TARGET = "kestrelvane_desktop_lib::shell::mdm";

enum class UpdateMode { Auto, Manual, Disabled };
enum class UpdateChannel { Stable, Beta };

struct PinnedVersion {
    struct Unset {
        friend bool operator==(Unset, Unset) = default;
    };
    struct Invalid {
        friend bool operator==(Invalid, Invalid) = default;
    };
    // Unset, a version (Pinned), or a pin that is no readable version.
    std::variant<Unset, support::Version, Invalid> value;

    bool is_unset() const { return std::holds_alternative<Unset>(value); }
    bool is_invalid() const { return std::holds_alternative<Invalid>(value); }
    const support::Version* pinned() const { return std::get_if<support::Version>(&value); }

    friend bool operator==(const PinnedVersion&, const PinnedVersion&) = default;
};

struct MdmPolicy {
    UpdateMode update_mode = UpdateMode::Auto;
    UpdateChannel update_channel = UpdateChannel::Stable;
    PinnedVersion pinned_version;
    bool managed = false;  // any of the three values present, even blank

    friend bool operator==(const MdmPolicy&, const MdmPolicy&) = default;
};

// "Auto", "Manual", "Disabled".
std::string_view update_mode_name(UpdateMode mode);

// A value name -> the value's text, or nothing when it is absent.
using PolicyValueReader = std::function<std::optional<std::string>(std::string_view name)>;

// Asks for UpdateMode, UpdateChannel and PinnedVersion, in that order, and
// builds the record. Never fails.
MdmPolicy read_mdm_policy(const PolicyValueReader& read_value);

// read_mdm_policy over the source, with the Info record of a managed machine.
MdmPolicy init_mdm_policy(os::PolicyValueSource& source);

// The platform's policy source: the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Kestrelvane\Desktop on Windows, the
// file /etc/kestrelvane/policy.json on Linux.
std::unique_ptr<os::PolicyValueSource> system_policy_source();

// A once-built policy record. Concurrent first users wait for the one build.
class MdmPolicyCell {
public:
    using SourceFactory = std::function<std::unique_ptr<os::PolicyValueSource>()>;

    explicit MdmPolicyCell(SourceFactory make_source = system_policy_source);

    // Builds the record on the first call, then answers the same one.
    const MdmPolicy& get() const;

private:
    SourceFactory make_source_;
    mutable std::once_flag once_;
    mutable MdmPolicy policy_;
};

// The process's record, over the system source.
const MdmPolicy& force_mdm_policy();

struct MdmPolicyAccess {
    const MdmPolicy& get() const { return force_mdm_policy(); }
    const MdmPolicy* operator->() const { return &force_mdm_policy(); }
};
inline constexpr MdmPolicyAccess MDM_POLICY{};

}  // namespace kestrelvane::shell::mdm
