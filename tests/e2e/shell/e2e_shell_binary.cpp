// The program itself, as the README's run command starts it: on a desktop
// with no network it puts up the main window "Kestrelvane" and writes its
// log file. The check looks at the display from outside the program.

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "harness/e2e.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"

namespace {

// Windows come and go while the program starts; a request about one that is
// gone is not a fault of the test.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// A top-level window with this name that is mapped and viewable.
bool viewable_window(Display* display, const std::string& name) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            XWindowAttributes attributes;
            found = name == title && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
            XFree(title);
        }
    }
    if (children) XFree(children);
    return found;
}

TEST(ShellBinary, StartsOnTheDesktop) {
    e2e::Watchdog watchdog(std::chrono::seconds(90));
    shell_e2e::Sandbox sandbox;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    XSetErrorHandler(&ignore_x_errors);

    // Top-level windows appearing, and their names changing, wake the wait below.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    pid_t shell = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(shell, 0);
    bool shown = viewable_window(display, "Kestrelvane");
    while (!shown) {
        XEvent event;
        XNextEvent(display, &event);  // the watchdog bounds the wait
        if (event.type == CreateNotify) XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
        shown = viewable_window(display, "Kestrelvane");
    }
    std::optional<int> ended = shell_e2e::exited(shell);
    EXPECT_FALSE(ended.has_value()) << "status " << ended.value_or(-1);
    EXPECT_TRUE(std::filesystem::exists(sandbox.root() / "data" / "com.kestrelvane.desktop" / "logs" / "Kestrelvane.log"));

    if (!ended) {
        ::kill(shell, SIGTERM);
        ::waitpid(shell, nullptr, 0);
    }
    XCloseDisplay(display);
}

}  // namespace
