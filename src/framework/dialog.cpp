/*
 * Maps how a message dialog was closed to a yes-or-no confirmation, which is what the dialog
 * plug-in's callback receives.
 */
#include "framework/dialog.hpp"

namespace framework {

bool is_confirmed(const MessageDialog& dialog, const DialogAnswer& answer) {
    switch (answer.kind) {
        case DialogAnswer::Kind::Ok:
        case DialogAnswer::Kind::Yes:
            return true;
        case DialogAnswer::Kind::Custom:
            // An empty confirming label never matches, not even an empty chosen label.
            return !dialog.buttons.ok_label.empty() && answer.label == dialog.buttons.ok_label;
        case DialogAnswer::Kind::Cancel:
        case DialogAnswer::Kind::No:
        case DialogAnswer::Kind::Dismissed:
            return false;
    }
    return false;
}

}  // namespace framework
