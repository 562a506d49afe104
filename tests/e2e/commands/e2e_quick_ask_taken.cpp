// When another program holds Ctrl+Shift+Space, start-up logs the failed
// registration at Warn and runs on without the shortcut.

#include <gtest/gtest.h>

#include "commands/quick_ask_app.hpp"
// Last: Xlib defines macros that other headers trip over.
#include "commands/x_keys.hpp"

namespace {

TEST(E2eQuickAskTaken, RegistrationFailureIsLoggedAtWarn) {
    e2e::Watchdog watchdog(std::chrono::seconds(90));
    auto log = e2e::LogCapture::install();
    e2e_commands::XKeys other;
    ASSERT_TRUE(other.open());
    XGrabKey(other.display(), other.code(XK_space), ControlMask | ShiftMask, DefaultRootWindow(other.display()), True,
             GrabModeAsync, GrabModeAsync);
    other.flush();

    bool set_up = false;
    auto app = e2e_commands::quick_ask_app(
        [&](const framework::AppHandle& handle) {
            set_up = true;
            handle.exit(0);
        },
        [](const framework::AppHandle&, const std::string&) {});
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(set_up);
    EXPECT_TRUE(log->contains(support::log::Level::Warn, "kestrelvane_desktop_lib::shell::native",
                              "quick-ask hotkey not registered: <Ctrl><Shift>space is taken by another program"));
}

}  // namespace
