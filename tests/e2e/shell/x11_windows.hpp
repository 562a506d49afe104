#pragma once

// The program's windows seen from outside it, through the X server.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace shell_e2e {

// Windows come and go while the program starts; a request about one that is
// gone is not a fault of the test.
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The top-level windows with this name that are mapped and viewable.
inline std::vector<Window> viewable_windows(Display* display, const std::string& name) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            XWindowAttributes attributes;
            if (name == title && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found.push_back(children[i]);
            }
            XFree(title);
        }
    }
    if (children) XFree(children);
    return found;
}

// A top-level window with this name that is mapped and viewable; 0 when none.
inline Window viewable_window(Display* display, const std::string& name) {
    const std::vector<Window> found = viewable_windows(display, name);
    return found.empty() ? 0 : found.front();
}

// Watches the root for top-level windows and their names; call before the
// program starts so nothing is missed.
inline void watch_top_level_windows(Display* display) {
    XSetErrorHandler(&ignore_x_errors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
}

// Waits until a window of that name is viewable; its id. The caller's
// watchdog bounds the wait.
inline Window wait_for_viewable_window(Display* display, const std::string& name) {
    Window shown = viewable_window(display, name);
    while (!shown) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
        shown = viewable_window(display, name);
    }
    return shown;
}

// Asks the window to close, as its title bar's close button does.
inline void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace shell_e2e
