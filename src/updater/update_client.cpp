/*
 * Builds and drives one update client. build_updater joins the feed origin, a fixed path template
 * and a channel-and-cohort query, requires the result to parse and to use https, and packs it with
 * the current version and a policy-based acceptance rule into an UpdateRequest. UpdateClient then
 * sends that request to the plug-in's service on check. download_and_install downloads with the
 * plug-in's public key and hands the installer to install.
 */
#include "updater/update_client.hpp"

#include "support/fatal.hpp"
#include "support/url/url.hpp"
#include "updater/accept_update.hpp"
#include "updater/install_id.hpp"

namespace kestrelvane::updater {

UpdateClient::UpdateClient(std::shared_ptr<framework::UpdaterPlugin> plugin, framework::UpdateRequest request)
    : plugin_(std::move(plugin)), request_(std::move(request)) {}

support::Result<std::optional<framework::FoundUpdate>> UpdateClient::check() const {
    return plugin_->service().check(request_);
}

support::Result<void> UpdateClient::download_and_install(const framework::FoundUpdate& update,
                                                         const framework::DownloadProgress& on_chunk,
                                                         const std::function<void()>& on_downloaded) const {
    auto& service = plugin_->service();
    auto installer = service.download_with_end_action(update, plugin_->settings().pubkey, on_chunk, on_downloaded);
    // A failed download returns before install, so install only ever receives a downloaded
    // installer.
    if (!installer) return std::unexpected(installer.error());
    // The installer's private folder goes with `installer`: once the install
    // has ended, however it ended.
    return service.install(update, *installer, plugin_->settings());
}

std::string feed_query(shell::mdm::UpdateChannel channel, std::uint8_t cohort) {
    std::string query;
    if (channel == shell::mdm::UpdateChannel::Beta) query += "channel=beta&";
    // Example: Beta with cohort 7 gives "channel=beta&cohort=7"; any other channel with cohort 7
    // gives "cohort=7".
    query += "cohort=" + std::to_string(static_cast<unsigned>(cohort));
    return query;
}

std::string feed_address(std::string_view origin, shell::mdm::UpdateChannel channel, std::uint8_t cohort) {
    // No placeholder of the template is filled here. For origin O, Beta and cohort 3 the result is
    // O + "/{{target}}-{{arch}}/{{current_version}}?channel=beta&cohort=3".
    return std::string(origin) + std::string(FEED_PATH_TEMPLATE) + "?" + feed_query(channel, cohort);
}

support::Result<UpdateClient> build_updater(const framework::AppHandle& app, const UpdaterEnv& env) {
    const auto& policy = env.policy();
    const auto cohort = update_cohort(app, env);
    const auto address = feed_address(env.feed_origin, policy.update_channel, cohort);

    auto url = support::url::parse(address);
    if (!url) return support::fail("bad update feed url: " + url.error().message);

    auto plugin = app.plugin<framework::UpdaterPlugin>();
    // The parse check runs before this lookup, so a bad address is reported even without the
    // plug-in; a missing plug-in stops the program instead of returning an error.
    if (!plugin) support::fatal_stop("the updater plug-in is not registered");

    // This check comes after the plug-in lookup, so a non-https origin is only reported when the
    // plug-in is registered.
    if (url->scheme() != "https") return support::fail(std::string(INSECURE_ENDPOINT));

    framework::UpdateRequest request;
    request.endpoints = {std::string(url->href())};
    request.current_version = app.context().package.version;
    // The policy accessor is copied, not a policy value, so each acceptance reads pinned_version
    // as it stands at that moment rather than when the client was built.
    request.accept = [policy = env.policy](const std::string& current, const std::string& offered) {
        return accept_update_text(policy().pinned_version, current, offered);
    };
    return UpdateClient(std::move(plugin), std::move(request));
}

}  // namespace kestrelvane::updater
