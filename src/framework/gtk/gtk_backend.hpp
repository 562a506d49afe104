#pragma once

// The desktop backend on GTK 3 and WebKitGTK.

#include <memory>

#include "framework/backend.hpp"
#include "support/error.hpp"

namespace framework::gtk {

// Opens the display on the calling thread, which becomes the event-loop
// thread. Fails when there is no display to open.
support::Result<std::shared_ptr<Backend>> create_backend();

}  // namespace framework::gtk
