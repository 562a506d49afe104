#pragma once

// The desktop backend on GTK 3 and WebKitGTK.

#include <memory>
#include <string>
#include <string_view>

#include "framework/backend.hpp"
#include "support/error.hpp"

namespace framework::gtk {

// Opens the display on the calling thread, which becomes the event-loop
// thread. Fails when there is no display to open. A non-empty
// `application_id` names the program to the desktop: it becomes both parts
// of the windows' WM_CLASS (and their application id on Wayland), which is
// how the desktop ties them to the desktop entry that launched them.
support::Result<std::shared_ptr<Backend>> create_backend(std::string_view application_id = {});

}  // namespace framework::gtk
