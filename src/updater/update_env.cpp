/*
 * Assembles the process's single UpdaterEnv from the machine policy, the system data folder and
 * randomness, the build settings, desktop events and the telemetry span recorder. It also defines
 * the shared download-percentage counter that the env points at.
 */
#include "updater/update_env.hpp"

#include "config/build_settings.hpp"
#include "os/known_folders.hpp"
#include "os/random.hpp"
#include "shell/window/desktop_events.hpp"
#include "telemetry/update_span.hpp"

namespace kestrelvane::updater {

// Starts at NO_PERCENT_YET and lives as long as the process, so the pointer kept in the env stays
// valid.
std::atomic<std::uint64_t> LAST_PROGRESS_PERCENT{NO_PERCENT_YET};

namespace {

UpdaterEnv make_system_env() {
    UpdaterEnv env;
    env.policy = []() -> const shell::mdm::MdmPolicy& { return shell::mdm::MDM_POLICY.get(); };
    env.data_dir = [](const framework::AppHandle& app) { return os::app_data_dir(app.context().identifier); };
    env.random = [] { return os::make_system_random_source(); };
    env.feed_origin = std::string(config::UPDATE_FEED_ORIGIN);
    env.releases_page_url = std::string(config::RELEASES_PAGE_URL);
    env.emit = [](const framework::AppHandle& app, std::string_view name, support::Json payload) {
        shell::window::emit_desktop_event(app, name, std::move(payload));
    };
    env.record_span = telemetry::record_update_span;
    env.last_progress_percent = &LAST_PROGRESS_PERCENT;
    return env;
}

}  // namespace

const UpdaterEnv& system_updater_env() {
    // Built on the first call, with thread-safe static initialisation, and returned by reference,
    // so all callers share one env.
    static const UpdaterEnv env = make_system_env();
    return env;
}

}  // namespace kestrelvane::updater
