#pragma once

// Key presses on the virtual display through XTest, on a display connection
// of the test's own, as another program's input would arrive.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace e2e_commands {

class XKeys {
public:
    XKeys() : display_(XOpenDisplay(nullptr)) {}
    ~XKeys() {
        if (display_) XCloseDisplay(display_);
    }
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;

    bool open() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    KeyCode code(KeySym symbol) const { return XKeysymToKeycode(display_, symbol); }

    void down(KeySym symbol) { XTestFakeKeyEvent(display_, code(symbol), True, CurrentTime); }
    void up(KeySym symbol) { XTestFakeKeyEvent(display_, code(symbol), False, CurrentTime); }
    void flush() { XSync(display_, False); }

    // Holds Control and Shift around the keys given (each pressed and released).
    void chord(std::initializer_list<KeySym> keys) {
        down(XK_Control_L);
        down(XK_Shift_L);
        for (auto key : keys) {
            down(key);
            up(key);
        }
        up(XK_Shift_L);
        up(XK_Control_L);
        flush();
    }

private:
    Display* display_;
};

}  // namespace e2e_commands
