/*
 * Assembles the record the shell reports to its hosted page and serializes it. bridge_policy maps
 * the machine update policy to the bridge's string names. bridge_info_record combines that with
 * the app version, the compile-time platform and the fixed capability list. to_json writes the
 * record into an ordered JSON object, so members keep their insertion order. Most text fields are
 * string_views, so the record does not own their characters.
 */
#include "shell/bridge/bridge_info.hpp"

#include <nlohmann/json.hpp>

namespace kestrelvane::shell::bridge {

std::string_view bridge_platform() {
#if defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

BridgePolicy bridge_policy(const mdm::MdmPolicy& policy) {
    BridgePolicy out;
    out.managed = policy.managed;
    // A value matching none of the cases keeps the default "auto".
    switch (policy.update_mode) {
        case mdm::UpdateMode::Auto: out.update_mode = "auto"; break;
        case mdm::UpdateMode::Manual: out.update_mode = "manual"; break;
        case mdm::UpdateMode::Disabled: out.update_mode = "disabled"; break;
    }
    // Every channel other than Beta reports "stable".
    out.update_channel = policy.update_channel == mdm::UpdateChannel::Beta ? "beta" : "stable";
    return out;
}

BridgeInfo bridge_info_record(std::string_view app_version) {
    return bridge_info_record(app_version, bridge_policy(mdm::MDM_POLICY.get()));
}

BridgeInfo bridge_info_record(std::string_view app_version, const BridgePolicy& policy) {
    BridgeInfo info;
    info.app_version = std::string(app_version);
    info.platform = bridge_platform();
    // The views point into the constexpr array, so they stay valid for the whole process.
    info.capabilities.assign(BRIDGE_CAPABILITIES.begin(), BRIDGE_CAPABILITIES.end());
    info.managed = policy.managed;
    // These views are copied from the policy, so whatever they point at must outlive the record;
    // the ones bridge_policy sets point at literals.
    info.update_mode = policy.update_mode;
    info.update_channel = policy.update_channel;
    return info;
}

namespace {

template <class JsonType>
JsonType to_json(const BridgeInfo& info) {
    JsonType capabilities = JsonType::array();
    for (auto name : info.capabilities) capabilities.push_back(std::string(name));
    JsonType object = JsonType::object();
    object["bridgeVersion"] = info.bridge_version;
    object["appVersion"] = info.app_version;
    object["platform"] = std::string(info.platform);
    object["capabilities"] = std::move(capabilities);
    object["managed"] = info.managed;
    object["updateMode"] = std::string(info.update_mode);
    object["updateChannel"] = std::string(info.update_channel);
    return object;
}

}  // namespace

std::string bridge_info_json_text(const BridgeInfo& info) {
    // Insertion order is the declared order; a version that is not UTF-8
    // cannot come from a semantic version, so replacing is never seen.
    return to_json<nlohmann::ordered_json>(info).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::ordered_json bridge_info_json(const BridgeInfo& info) { return to_json<nlohmann::ordered_json>(info); }

}  // namespace kestrelvane::shell::bridge
