// The keybinder shortcut service on the virtual display: a press is reported
// once however often the system repeats it while the key is held, and the
// release once, when the key comes up.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <vector>

#include "harness/e2e.hpp"
#include "os/linux/gtk/keybinder_shortcuts.hpp"
// Last: Xlib defines macros that other headers trip over.
#include "commands/x_keys.hpp"

namespace {

using os::ShortcutState;

TEST(E2eShortcutKeys, KeystringsForTheKeysAcceleratorsName) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    using os::linux_keybinder::keybinder_keystring;
    EXPECT_EQ(keybinder_keystring({os::kControl | os::kShift, "Space"}), "<Ctrl><Shift>space");
    EXPECT_EQ(keybinder_keystring({os::kAlt, "N"}), "<Alt>n");
    EXPECT_EQ(keybinder_keystring({os::kSuper, "F12"}), "<Super>F12");
    EXPECT_EQ(keybinder_keystring({os::kControl, ","}), "<Ctrl>comma");
    EXPECT_EQ(keybinder_keystring({os::kControl, "Nothing"}), std::nullopt);
}

TEST(E2eShortcutKeys, PressOnceWhileHeldThenRelease) {
    e2e::Watchdog watchdog(std::chrono::seconds(60));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    e2e_commands::XKeys keys;
    ASSERT_TRUE(keys.open());

    os::linux_keybinder::KeybinderShortcuts shortcuts;
    std::vector<ShortcutState> states;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const os::Accelerator quick{os::kControl | os::kShift, "Space"};
    ASSERT_TRUE(shortcuts.register_shortcut(quick, [&](const os::Accelerator& key, ShortcutState state) {
        EXPECT_EQ(key, quick);
        states.push_back(state);
    }));
    // Key events arrive in order, so once this one is seen every earlier
    // one has been handled.
    ASSERT_TRUE(shortcuts.register_shortcut({os::kControl | os::kShift, "F12"},
                                            [&](const os::Accelerator&, ShortcutState state) {
                                                if (state == ShortcutState::Pressed) g_main_loop_quit(loop);
                                            }));
    EXPECT_TRUE(shortcuts.is_registered(quick));

    keys.down(XK_Control_L);
    keys.down(XK_Shift_L);
    keys.down(XK_space);
    keys.up(XK_space);
    keys.down(XK_space);
    keys.down(XK_space);  // the key is still down: a repeat
    keys.down(XK_space);
    keys.up(XK_space);
    keys.up(XK_Shift_L);
    keys.up(XK_Control_L);
    keys.chord({XK_F12});
    g_main_loop_run(loop);

    EXPECT_EQ(states, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released,
                                                  ShortcutState::Pressed, ShortcutState::Released}));

    // Without the registration the combination does nothing here.
    ASSERT_TRUE(shortcuts.unregister_shortcut(quick));
    EXPECT_FALSE(shortcuts.is_registered(quick));
    keys.chord({XK_space, XK_F12});
    g_main_loop_run(loop);
    EXPECT_EQ(states.size(), 4u);
    g_main_loop_unref(loop);
}

TEST(E2eShortcutKeys, CombinationHeldByAnotherProgramIsRefused) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    e2e_commands::XKeys other;
    ASSERT_TRUE(other.open());
    const Window root = DefaultRootWindow(other.display());
    XGrabKey(other.display(), other.code(XK_F11), ControlMask | ShiftMask, root, True, GrabModeAsync, GrabModeAsync);
    other.flush();

    os::linux_keybinder::KeybinderShortcuts shortcuts;
    auto registered = shortcuts.register_shortcut({os::kControl | os::kShift, "F11"}, [](auto&&...) {});
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error().message, "<Ctrl><Shift>F11 is taken by another program or cannot be grabbed");
    EXPECT_FALSE(shortcuts.is_registered({os::kControl | os::kShift, "F11"}));
}

}  // namespace
