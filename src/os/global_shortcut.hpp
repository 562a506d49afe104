#pragma once

// System-wide keyboard shortcuts.

#include <functional>

#include "os/accelerator.hpp"
#include "support/error.hpp"

namespace os {

enum class ShortcutState { Pressed, Released };

class GlobalShortcuts {
public:
    // Called on a thread of the implementation's choosing.
    using Handler = std::function<void(const Accelerator& shortcut, ShortcutState state)>;

    virtual ~GlobalShortcuts() = default;
    // Fails when the shortcut is taken, here or by another program.
    virtual support::Result<void> register_shortcut(const Accelerator& shortcut, Handler handler) = 0;
    virtual support::Result<void> unregister_shortcut(const Accelerator& shortcut) = 0;
    virtual bool is_registered(const Accelerator& shortcut) const = 0;
};

}  // namespace os
