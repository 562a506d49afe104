// Message dialogs that do not block the loop, and the restart.

#include <utility>

#include "framework/gtk/backend_impl.hpp"
#include "os/process.hpp"

namespace framework::gtk {

namespace {

// Owned by the response signal's closure: it is deleted when that handler is disconnected as the
// widget is destroyed, not by on_response.
struct PendingDialog {
    MessageDialogButtons buttons;
    std::function<void(DialogAnswer)> done;
};

GtkMessageType message_type(MessageDialogKind kind) {
    switch (kind) {
        case MessageDialogKind::Warning:
            return GTK_MESSAGE_WARNING;
        case MessageDialogKind::Error:
            return GTK_MESSAGE_ERROR;
        case MessageDialogKind::Info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

// Button labels are mnemonic texts: a literal "_" is written twice.
std::string mnemonic_literal(std::string_view text) {
    // Example: "Save_as" becomes "Save__as", which GTK shows as Save_as with no underlined letter.
    std::string out;
    for (char c : text) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

// When there are two buttons, the declining one is added first. In every layout the confirming
// button is the default response, so Enter chooses it.
void add_buttons(GtkDialog* dialog, const MessageDialogButtons& buttons) {
    using Kind = MessageDialogButtons::Kind;
    switch (buttons.kind) {
        case Kind::Ok:
            gtk_dialog_add_button(dialog, "_OK", GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
            return;
        case Kind::OkCancel:
            gtk_dialog_add_button(dialog, "_Cancel", GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(dialog, "_OK", GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
            return;
        case Kind::YesNo:
            gtk_dialog_add_button(dialog, "_No", GTK_RESPONSE_NO);
            gtk_dialog_add_button(dialog, "_Yes", GTK_RESPONSE_YES);
            gtk_dialog_set_default_response(dialog, GTK_RESPONSE_YES);
            return;
        case Kind::OkCustom:
            gtk_dialog_add_button(dialog, mnemonic_literal(buttons.ok_label).c_str(), GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
            return;
        case Kind::OkCancelCustom:
            gtk_dialog_add_button(dialog, mnemonic_literal(buttons.cancel_label).c_str(), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(dialog, mnemonic_literal(buttons.ok_label).c_str(), GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
            return;
    }
}

DialogAnswer answer_of(gint response, const MessageDialogButtons& buttons) {
    using Kind = MessageDialogButtons::Kind;
    // Custom layouts report the label of the chosen button, so is_confirmed can compare it with
    // ok_label; the built-in layouts report only the kind.
    const bool custom = buttons.kind == Kind::OkCustom || buttons.kind == Kind::OkCancelCustom;
    switch (response) {
        case GTK_RESPONSE_OK:
            return custom ? DialogAnswer{DialogAnswer::Kind::Custom, buttons.ok_label}
                          : DialogAnswer{DialogAnswer::Kind::Ok, {}};
        case GTK_RESPONSE_CANCEL:
            return custom ? DialogAnswer{DialogAnswer::Kind::Custom, buttons.cancel_label}
                          : DialogAnswer{DialogAnswer::Kind::Cancel, {}};
        case GTK_RESPONSE_YES:
            return {DialogAnswer::Kind::Yes, {}};
        case GTK_RESPONSE_NO:
            return {DialogAnswer::Kind::No, {}};
        default:
            return {DialogAnswer::Kind::Dismissed, {}};  // closed with Escape or the window button
    }
}

void on_response(GtkDialog* dialog, gint response, void* data) {
    auto* pending = static_cast<PendingDialog*>(data);
    DialogAnswer answer = answer_of(response, pending->buttons);
    // The callback is taken out before the widget is destroyed, because destroying the widget
    // deletes `pending`; the callback runs last, after the dialog is gone.
    auto done = std::move(pending->done);
    pending->done = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `pending`
    if (done) done(std::move(answer));
}

}  // namespace

// Shows the dialog and returns at once; `done` runs later, from the response signal.
support::Result<void> GtkBackend::show_message_dialog(const MessageDialog& dialog,
                                                      std::function<void(DialogAnswer)> done) {
    GtkWindow* parent = nullptr;
    // An unknown parent label is ignored, and the dialog then opens without a parent and is not
    // modal.
    if (dialog.parent_window) {
        if (auto window = find(*dialog.parent_window)) parent = (*window)->window();
    }
    // The buttons are added by hand (GTK_BUTTONS_NONE) so that custom labels are possible, and
    // "%s" keeps the message text from being read as a format string.
    GtkWidget* widget =
        gtk_message_dialog_new(parent, parent ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags{},
                               message_type(dialog.kind), GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    add_buttons(GTK_DIALOG(widget), dialog.buttons);
    // Only a dialog with a parent is modal, and the flag above also destroys it together with that
    // window.
    if (parent) gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    // The last argument frees the PendingDialog when the handler is disconnected on the widget's
    // destruction, whether or not a response came first.
    g_signal_connect_data(
        widget, "response", G_CALLBACK(&on_response), new PendingDialog{dialog.buttons, std::move(done)},
        [](void* data, GClosure*) { delete static_cast<PendingDialog*>(data); }, GConnectFlags{});
    gtk_widget_show(widget);
    return {};
}

support::Result<void> GtkBackend::relaunch(const std::vector<std::string>& arguments) {
    // Only returns when the program could not be started again.
    return os::relaunch_process(arguments);
}

}  // namespace framework::gtk
