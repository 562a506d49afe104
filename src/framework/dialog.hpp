#pragma once

// Message dialogs with a title, buttons and an asynchronous answer.

#include <functional>
#include <optional>
#include <string>

namespace framework {

enum class MessageDialogKind { Info, Warning, Error };

struct MessageDialogButtons {
    enum class Kind { Ok, OkCancel, YesNo, OkCustom, OkCancelCustom };

    Kind kind = Kind::Ok;
    std::string ok_label;      // OkCustom, OkCancelCustom: the confirming button
    std::string cancel_label;  // OkCancelCustom: the declining button

    static MessageDialogButtons ok() { return {}; }
    static MessageDialogButtons ok_custom(std::string ok) { return {Kind::OkCustom, std::move(ok), {}}; }
    static MessageDialogButtons ok_cancel_custom(std::string ok, std::string cancel) {
        return {Kind::OkCancelCustom, std::move(ok), std::move(cancel)};
    }
};

struct MessageDialog {
    std::string title;
    std::string message;
    MessageDialogKind kind = MessageDialogKind::Info;
    MessageDialogButtons buttons;
    std::optional<std::string> parent_window;  // label of the owner window
};

// How a dialog was closed.
struct DialogAnswer {
    enum class Kind { Ok, Cancel, Yes, No, Custom, Dismissed };

    Kind kind = Kind::Dismissed;
    std::string label;  // Custom: the chosen button's label
};

// OK, Yes, or a custom answer equal to the confirming label.
bool is_confirmed(const MessageDialog& dialog, const DialogAnswer& answer);

// Receives whether the user confirmed; runs once, on any thread.
using DialogCallback = std::function<void(bool confirmed)>;

}  // namespace framework
