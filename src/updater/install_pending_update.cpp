/*
 * Installs an update on request. It refuses under a disabled policy, then builds the updater and
 * checks. When nothing is found it fails with NO_UPDATE_AVAILABLE; otherwise it downloads and
 * installs the found release, reporting progress through progress_reporter and logging
 * DOWNLOAD_COMPLETE from the completion action.
 */
#include "updater/install_pending_update.hpp"

#include "support/log.hpp"
#include "updater/download_progress.hpp"
#include "updater/update_client.hpp"

namespace kestrelvane::updater {

support::Result<void> install_pending_update(const framework::AppHandle& app, const UpdaterEnv& env) {
    if (env.policy().update_mode == shell::mdm::UpdateMode::Disabled) {
        return support::fail(std::string(MANAGED_BY_ORGANIZATION));
    }
    auto client = build_updater(app, env);
    if (!client) return std::unexpected(client.error());
    auto found = client->check();
    if (!found) return std::unexpected(found.error());
    if (!*found) return support::fail(std::string(NO_UPDATE_AVAILABLE));
    return client->download_and_install(**found, progress_reporter(app, env),
                                        [] { support::log::info(LOG_TARGET, DOWNLOAD_COMPLETE); });
}

support::Result<void> install_pending_update(const framework::AppHandle& app) {
    return install_pending_update(app, system_updater_env());
}

}  // namespace kestrelvane::updater
