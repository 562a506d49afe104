/*
 * Reads the updater settings from JSON and stores them in the plug-in at initialisation, after
 * which the plug-in has the update service clear installers left by earlier runs.
 */
#include "framework/updater_plugin.hpp"

namespace framework {

support::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& settings) {
    UpdaterSettings out;
    // Null settings give the defaults: no endpoints, an empty pubkey and an empty install mode.
    if (settings.is_null()) return out;
    if (!settings.is_object()) return support::fail("updater settings are not an object");
    if (auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
        if (!endpoints->is_array()) return support::fail("updater endpoints are not a list");
        for (const auto& endpoint : *endpoints) {
            if (!endpoint.is_string()) return support::fail("an updater endpoint is not a text");
            out.endpoints.push_back(endpoint.get<std::string>());
        }
    }
    if (auto pubkey = settings.find("pubkey"); pubkey != settings.end()) {
        if (!pubkey->is_string()) return support::fail("the updater pubkey is not a text");
        out.pubkey = pubkey->get<std::string>();
    }
    // Unlike endpoints and pubkey, a malformed windows block or installMode is ignored, leaving
    // the mode empty, instead of failing.
    if (auto windows = settings.find("windows"); windows != settings.end() && windows->is_object()) {
        if (auto mode = windows->find("installMode"); mode != windows->end() && mode->is_string()) {
            out.install_mode = mode->get<std::string>();
        }
    }
    return out;
}

support::Result<void> UpdaterPlugin::initialize(const AppHandle&, const nlohmann::json& settings) {
    // Invalid settings fail initialisation and leave settings_ at its previous value.
    if (!service_) return support::fail("no update service");
    auto read = read_updater_settings(settings);
    if (!read) return std::unexpected(read.error());
    settings_ = std::move(*read);
    // Before the loop runs, and cheap: one listing of the temporary folder.
    service_->remove_left_installers();
    return {};
}

}  // namespace framework
