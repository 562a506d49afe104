#pragma once

// Plug-in "dialog": message dialogs shown without blocking; the callback
// learns whether the user confirmed.

#include <mutex>
#include <optional>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/dialog.hpp"
#include "framework/plugin.hpp"

namespace framework {

class DialogPlugin final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
    void shutdown() override;
    std::optional<std::string> page_script() const override;

    // Any thread. The dialog is shown from the event-loop thread; when the
    // loop has ended nothing is shown and the callback is dropped unrun.
    void show_message(MessageDialog dialog, DialogCallback on_closed);

private:
    std::mutex mutex_;
    std::optional<AppHandle> app_;
};

}  // namespace framework
