#pragma once

// System-wide shortcuts on X11 through keybinder. Registration and the
// handlers run on the GTK main thread. A press is reported once however
// long the keys are held; the release is reported when the key comes up.

#include <memory>
#include <string>
#include <vector>

#include "os/global_shortcut.hpp"

namespace os::linux_keybinder {

// The keybinder key string of a shortcut ("<Ctrl><Shift>space"); nothing
// for a key it cannot name.
std::optional<std::string> keybinder_keystring(const Accelerator& shortcut);

class KeybinderShortcuts final : public GlobalShortcuts {
public:
    KeybinderShortcuts();
    ~KeybinderShortcuts() override;

    KeybinderShortcuts(const KeybinderShortcuts&) = delete;
    KeybinderShortcuts& operator=(const KeybinderShortcuts&) = delete;

    // GTK main thread only. Fails when the display is not X11 or another
    // program holds the combination.
    support::Result<void> register_shortcut(const Accelerator& shortcut, Handler handler) override;
    support::Result<void> unregister_shortcut(const Accelerator& shortcut) override;
    bool is_registered(const Accelerator& shortcut) const override;

    struct Binding;

private:
    std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace os::linux_keybinder
