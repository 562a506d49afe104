#pragma once

// Accelerator texts of the menu model ("CmdOrCtrl+N", "Shift+Alt+F4") as
// GDK key values and modifiers. The texts are read by os::parse_accelerator.

#include <gdk/gdk.h>

#include <optional>
#include <string_view>

namespace framework::gtk {

struct Accelerator {
    guint key = 0;
    GdkModifierType modifiers = static_cast<GdkModifierType>(0);

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Nothing when the text is not a readable accelerator or its key has no GDK
// key value.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace framework::gtk
