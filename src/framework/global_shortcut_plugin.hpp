/*
 * Declares the plug-in that binds system-wide shortcut texts to handlers through a shared
 * os::GlobalShortcuts service; each handler receives the app handle, the parsed accelerator and
 * its state.
 */
#pragma once

// Plug-in "global-shortcut": system-wide shortcuts whose handlers run on the
// event-loop thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/plugin.hpp"
#include "os/global_shortcut.hpp"

namespace framework {

using ShortcutHandler =
    std::function<void(const AppHandle& app, const os::Accelerator& shortcut, os::ShortcutState state)>;

class GlobalShortcutPlugin final : public Plugin {
public:
    explicit GlobalShortcutPlugin(std::shared_ptr<os::GlobalShortcuts> shortcuts);

    std::string_view name() const override { return "global-shortcut"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
    void shutdown() override;

    // `shortcut` as text, "Ctrl+Shift+Space".
    support::Result<void> register_shortcut(std::string_view shortcut, ShortcutHandler handler);
    // Fails on text that does not parse; otherwise returns the service's result.
    support::Result<void> unregister_shortcut(std::string_view shortcut);
    // Gives false both for text that does not parse and for a shortcut that is not registered.
    bool is_registered(std::string_view shortcut) const;

private:
    std::shared_ptr<os::GlobalShortcuts> shortcuts_;
    mutable std::mutex mutex_;
    // Set by initialize and cleared by shutdown; register_shortcut fails while it is empty.
    std::optional<AppHandle> app_;
};

}  // namespace framework
