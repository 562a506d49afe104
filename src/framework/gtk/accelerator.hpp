#pragma once

// Accelerator texts of the menu model ("CmdOrCtrl+N", "Shift+Alt+F4") as
// GDK key values and modifiers.

#include <gdk/gdk.h>

#include <optional>
#include <string_view>

namespace framework::gtk {

struct Accelerator {
    guint key = 0;
    GdkModifierType modifiers = static_cast<GdkModifierType>(0);

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifier names are read without regard to case; "CmdOrCtrl" is Control.
// Nothing when the text does not name exactly one key.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace framework::gtk
