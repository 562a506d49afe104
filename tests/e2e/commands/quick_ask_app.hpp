#pragma once

// The quick-ask set-up of the shell on the GTK backend: the global-shortcut
// plug-in over keybinder and a main window whose navigations are recorded and
// refused (so nothing leaves the machine).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/global_shortcut_plugin.hpp"
#include "framework/local_pages.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"
#include "os/linux/gtk/keybinder_shortcuts.hpp"
#include "shell/native/quick_ask.hpp"

namespace e2e_commands {

constexpr const char* kQuickAskPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>main</title></head><body>main</body></html>";

// Builds the app; `setup_done` runs at the end of the setup hook and
// `navigated` for every refused navigation of `main`.
inline support::Result<framework::App> quick_ask_app(std::function<void(const framework::AppHandle&)> setup_done,
                                                     std::function<void(const framework::AppHandle&, const std::string&)> navigated) {
    auto backend = e2e::gtk_backend();
    if (!backend) return support::fail("no GTK backend");
    auto context = e2e::make_context({.files = {{"/index.html", kQuickAskPage}},
                                      .content_security_policy = "default-src 'self'"});
    return framework::Builder()
        .plugin(std::make_shared<framework::GlobalShortcutPlugin>(
            std::make_shared<os::linux_keybinder::KeybinderShortcuts>()))
        .setup([setup_done, navigated](const framework::AppHandle& handle) -> support::Result<void> {
            auto built = framework::WindowBuilder(handle, e2e::main_window())
                             .on_navigation([handle, navigated](const std::string& url) {
                                 if (framework::is_local_page_request(url)) return true;
                                 navigated(handle, url);
                                 return false;
                             })
                             .build();
            if (!built) return std::unexpected(built.error());
            kestrelvane::shell::native::register_quick_ask_hotkey(handle);
            setup_done(handle);
            return {};
        })
        .build(std::move(context), backend);
}

}  // namespace e2e_commands
