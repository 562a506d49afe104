/*
 * Binds the quick-ask global shortcut and opens a new in-app chat when it is pressed.
 * register_quick_ask_hotkey hands on_quick_ask to the global-shortcut plug-in, and a press calls
 * open_new_chat. That function appends a version-4 UUID to the new-chat path and opens the result
 * in-app. The overloads taking a RandomSource let the caller supply the randomness; the others
 * draw from the system source.
 */
#include "shell/native/quick_ask.hpp"

#include "framework/global_shortcut_plugin.hpp"
#include "os/random.hpp"
#include "shell/window/in_app.hpp"
#include "support/fatal.hpp"
#include "support/log.hpp"

namespace kestrelvane::shell::native {

void register_quick_ask_hotkey(const framework::AppHandle& app) {
    auto plugin = app.plugin<framework::GlobalShortcutPlugin>();
    // A missing plug-in state ends the process, whereas a failed registration below is only
    // logged.
    if (!plugin) support::fatal_stop("state not managed for the global-shortcut plug-in");
    auto registered = plugin->register_shortcut(QUICK_ASK_SHORTCUT, on_quick_ask);
    if (!registered) {
        support::log::warn(NATIVE_LOG_TARGET, "quick-ask hotkey not registered: " + registered.error().message);
    }
}

void on_quick_ask(const framework::AppHandle& app, const os::Accelerator&, os::ShortcutState state) {
    if (state == os::ShortcutState::Pressed) open_new_chat(app);
}

void open_new_chat(const framework::AppHandle& app) {
    window::open_in_app_path(app, std::string(NEW_CHAT_PATH) + random_uuid_v4());
}

void open_new_chat(const framework::AppHandle& app, support::RandomSource& random) {
    window::open_in_app_path(app, std::string(NEW_CHAT_PATH) + native::random_uuid_v4(random));
}

std::string random_uuid_v4() {
    auto random = os::make_system_random_source();
    return native::random_uuid_v4(*random);
}

std::string random_uuid_v4(support::RandomSource& random) {
    auto id = support::random_uuid_v4(random);
    if (!id) support::fatal_stop("system randomness is available");
    return std::move(*id);
}

}  // namespace kestrelvane::shell::native
