#pragma once

// What the shell tells the hosted page about itself: the record answered by
// `bridge_info`, and the constants it shares with the bridge script.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/mdm/mdm_policy.hpp"
#include "support/json.hpp"

namespace kestrelvane::shell::bridge {

inline constexpr std::uint32_t BRIDGE_VERSION = 1;

// Always complete and in this order, whatever is installed or enabled.
inline constexpr std::array<std::string_view, 11> BRIDGE_CAPABILITIES = {
    "tray",         "quick-ask-hotkey", "notifications", "autostart",       "deep-link", "offline-key",
    "desktop-signin", "open-external",  "capture-panel", "capture-consent", "updater",
};

// The machine update policy as the bridge reports it.
struct BridgePolicy {
    bool managed = false;
    std::string_view update_mode = "auto";        // "auto", "manual" or "disabled"
    std::string_view update_channel = "stable";  // "stable" or "beta"

    friend bool operator==(const BridgePolicy&, const BridgePolicy&) = default;
};

struct BridgeInfo {
    std::uint32_t bridge_version = BRIDGE_VERSION;
    std::string app_version;
    std::string_view platform;
    std::vector<std::string_view> capabilities;
    bool managed = false;
    std::string_view update_mode;
    std::string_view update_channel;
};

// The platform this build reports.
std::string_view bridge_platform();

// The names the bridge gives the policy record's values.
BridgePolicy bridge_policy(const mdm::MdmPolicy& policy);

BridgeInfo bridge_info_record(std::string_view app_version, const BridgePolicy& policy);
// Over the process's policy record, read first when this is its first use.
BridgeInfo bridge_info_record(std::string_view app_version);

// Compact JSON with the members in declared order: bridgeVersion,
// appVersion, platform, capabilities, managed, updateMode, updateChannel.
std::string bridge_info_json_text(const BridgeInfo& info);

// The same record as a JSON value, members in the same order.
nlohmann::ordered_json bridge_info_json(const BridgeInfo& info);

}  // namespace kestrelvane::shell::bridge
