#pragma once

#include <functional>
#include <string>

namespace framework {

class Window;

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

    Kind kind;
};

// Called on the event-loop thread for every event of every window.
using WindowEventHandler = std::function<void(const Window& window, const WindowEvent& event)>;

}  // namespace framework
