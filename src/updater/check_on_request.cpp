/*
 * Runs one update check and reduces its outcome to one of three results. A disabled policy, an
 * updater that cannot be built and a failed check all become a CheckError carrying a message. No
 * release found becomes UpToDate, and a found release becomes UpdateAvailable. to_json turns the
 * result into the payload that the task sends as updater:result through the environment's emit.
 */
#include "updater/check_on_request.hpp"

#include "updater/update_client.hpp"

namespace kestrelvane::updater {

support::Json to_json(const UpdateCheckResult& result) {
    struct Visitor {
        support::Json operator()(const UpToDate& form) const {
            return {{"current_version", form.current_version}, {"status", "up_to_date"}};
        }
        support::Json operator()(const UpdateAvailable& form) const {
            return {{"current_version", form.current_version},
                    {"download_size_bytes", form.download_size_bytes},
                    {"new_version", form.new_version},
                    {"release_notes_url", form.release_notes_url},
                    {"status", "update_available"}};
        }
        support::Json operator()(const CheckError& form) const {
            return {{"message", form.message}, {"status", "error"}};
        }
    };
    return std::visit(Visitor{}, result);
}

UpdateCheckResult check_for_updates(const framework::AppHandle& app, const UpdaterEnv& env) {
    // The current version comes from the package metadata, not from the updater.
    const std::string current_version = app.context().package.version;
    // A disabled policy is reported before the updater is built.
    if (env.policy().update_mode == shell::mdm::UpdateMode::Disabled) {
        return CheckError{std::string(MANAGED_BY_ORGANIZATION)};
    }
    auto client = build_updater(app, env);
    if (!client) return CheckError{client.error().message};
    auto found = client->check();
    if (!found) return CheckError{found.error().message};
    // An empty found value means no release was found.
    if (!*found) return UpToDate{current_version};
    const auto& version = (*found)->version;
    // For version "1.4.0", the notes URL is the releases page plus "/tag/desktop/v1.4.0"; the
    // download size is always 0 here.
    return UpdateAvailable{current_version, version, env.releases_page_url + "/tag/desktop/v" + version, 0};
}

void check_for_updates_task(const framework::AppHandle& app, const UpdaterEnv& env) {
    env.emit(app, RESULT_EVENT, to_json(check_for_updates(app, env)));
}

void check_for_updates_task(const framework::AppHandle& app) { check_for_updates_task(app, system_updater_env()); }

}  // namespace kestrelvane::updater
