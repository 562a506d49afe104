#pragma once

// The Linux machine policy source: a JSON object in a root-owned file whose
// string members UpdateMode, UpdateChannel and PinnedVersion are the values;
// a member of any other type counts as absent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/policy_source.hpp"
#include "support/json.hpp"

namespace kestrelvane::shell::mdm {

inline constexpr std::string_view POLICY_FILE = "/etc/kestrelvane/policy.json";

class PolicyFileSource final : public os::PolicyValueSource {
public:
    // Tests give a file of their own; the shell always reads POLICY_FILE.
    explicit PolicyFileSource(std::filesystem::path path = std::filesystem::path(POLICY_FILE));

    // Reads the file on the first call; a missing or malformed file makes
    // every value absent. A malformed or unreadable one is logged once at Warn.
    std::optional<std::string> read(std::string_view name) override;

private:
    std::filesystem::path path_;
    std::optional<support::Json> document_;  // the parsed file, once read
};

}  // namespace kestrelvane::shell::mdm
