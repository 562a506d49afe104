/*
 * Holds the app handle from initialize to shutdown; show_message copies it under the lock and
 * posts the dialog to the event loop. The posted task holds the app core only weakly, so a queued
 * dialog does not keep the app alive.
 */
#include "framework/dialog_plugin.hpp"

#include <memory>
#include <utility>

#include "framework/app_core.hpp"
#include "support/log.hpp"

namespace framework {

support::Result<void> DialogPlugin::initialize(const AppHandle& app, const nlohmann::json&) {
    std::lock_guard lock(mutex_);
    app_ = app;
    return {};
}

void DialogPlugin::shutdown() {
    std::lock_guard lock(mutex_);
    app_.reset();
}

void DialogPlugin::show_message(MessageDialog dialog, DialogCallback on_closed) {
    std::optional<AppHandle> app;
    {
        std::lock_guard lock(mutex_);
        app = app_;
    }
    // Before initialize or after shutdown, the dialog and its callback are dropped without a word.
    if (!app) return;
    app->post([core = std::weak_ptr<detail::AppCore>(app->core()), dialog = std::move(dialog),
               on_closed = std::move(on_closed)]() mutable {
        auto self = core.lock();
        auto backend = self ? self->backend() : nullptr;
        if (!backend) return;
        // The answer callback may run after this posted task has ended, so it keeps its own copy
        // of the dialog for is_confirmed.
        auto shown_dialog = std::make_shared<MessageDialog>(dialog);
        auto shown = backend->show_message_dialog(
            dialog, [shown_dialog, on_closed = std::move(on_closed)](DialogAnswer answer) {
                if (on_closed) on_closed(is_confirmed(*shown_dialog, answer));
            });
        if (!shown) support::log::warn("framework::dialog", "message dialog not shown: " + shown.error().message);
    });
}

}  // namespace framework
