/*
 * Announces a finished install. The restart event goes to the page first; then a dialog is shown
 * whose wording and buttons depend on whether the update is required. The dialog's answer callback
 * decides on the restart. A required update offers only a Restart button and restarts whatever the
 * answer.
 */
#include "updater/update_installed_notice.hpp"

#include "framework/dialog_plugin.hpp"
#include "support/fatal.hpp"

namespace kestrelvane::updater {

framework::MessageDialog update_installed_dialog(std::string_view version, bool required) {
    framework::MessageDialog dialog;
    dialog.title = std::string(UPDATE_DIALOG_TITLE);
    const std::string name(version);
    if (required) {
        dialog.message = "Kestrelvane " + name + " is required to keep working with the service. The app will restart now.";
        dialog.buttons = framework::MessageDialogButtons::ok_custom("Restart");
    } else {
        dialog.message = "Kestrelvane " + name + " is installed. Restart to start using it.";
        dialog.buttons = framework::MessageDialogButtons::ok_cancel_custom("Restart now", "Later");
    }
    return dialog;
}

void restart_after_update_dialog(const framework::AppHandle& app, bool required, bool confirmed) {
    // For a required update `confirmed` is ignored, so closing the dialog any way still restarts.
    if (confirmed || required) app.restart();
}

void notify_update_installed(const framework::AppHandle& app, const std::string& version, bool required,
                             const UpdaterEnv& env) {
    env.emit(app, RESTART_REQUIRED_EVENT, support::Json{{"required", required}, {"version", version}});
    auto dialogs = app.plugin<framework::DialogPlugin>();
    // The page has already received the event when a missing dialog plug-in stops the program.
    if (!dialogs) support::fatal_stop("the dialog plug-in is not registered");
    dialogs->show_message(update_installed_dialog(version, required),
                          [app, required](bool confirmed) { restart_after_update_dialog(app, required, confirmed); });
}

}  // namespace kestrelvane::updater
