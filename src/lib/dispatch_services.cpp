/*
 * Builds the process-wide CommandServices once. The key store and random source are factories that
 * create new objects on each call. Consent and recent meetings point at process-wide slots without
 * owning them, and the signin slots are one shared object created here. app_origin and
 * bridge_policy read the current policy each time they are called.
 */
#include "lib/dispatch_services.hpp"

#include <chrono>

#include "os/random.hpp"
#include "os/system_key_store.hpp"
#include "shell/nav_policy/nav_policy.hpp"
#include "shell/window/capture_panel.hpp"
#include "shell/window/main_window.hpp"
#include "tray/tray_menu.hpp"
#include "updater/install_pending_update.hpp"

namespace kestrelvane {
namespace {

// A shared pointer that does not own: the process-wide slots live for the
// whole process.
template <class T>
std::shared_ptr<T> unowned(T& object) {
    // The aliasing constructor with an empty owner creates no control block, so the object is
    // never deleted through this pointer.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

CommandServices make_system_services() {
    CommandServices services;
    services.key_store = [] { return std::shared_ptr<os::KeyStore>(os::make_system_key_store()); };
    services.random_source = [] { return std::shared_ptr<support::RandomSource>(os::make_system_random_source()); };
    services.clock = [] { return std::chrono::steady_clock::now(); };
    services.consent = unowned(shell::native::consent_slot());
    services.recent_meetings = unowned(shell::native::recent_meetings());
    services.signin = std::make_shared<shell::signin::SigninSlots>();
    services.app_origin = [] {
        auto policy = shell::nav_policy::NAV_POLICY.get();
        // The aliasing constructor points at the app_origin member while sharing ownership of the
        // policy, which keeps that policy alive as long as the caller holds the URL.
        return std::shared_ptr<const support::url::Url>(policy, &policy->app_origin);
    };
    // The bridge policy is derived again from the current MDM_POLICY on each call.
    services.bridge_policy = [] { return shell::bridge::bridge_policy(shell::mdm::MDM_POLICY.get()); };
    services.build_tray_menu = [](const framework::AppHandle& app) { return tray::build_tray_menu(app); };
    services.retry_connect = shell::window::RetryConnect();
    services.install_pending_update = [](const framework::AppHandle& app) {
        return updater::install_pending_update(app);
    };
    services.capture_panel_stop = shell::window::capture_panel_stop;
    return services;
}

}  // namespace

const CommandServices& system_command_services() {
    // The function-local static is built on the first call, with initialisation that C++ makes
    // thread-safe, and every later call returns the same object.
    static const CommandServices services = make_system_services();
    return services;
}

}  // namespace kestrelvane
