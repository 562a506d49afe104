#pragma once

// What the desktop program runs on: its backend and the system services of
// its plug-ins.

#include <memory>

#include "framework/backend.hpp"
#include "lib/plugins.hpp"
#include "support/error.hpp"

namespace kestrelvane {

// The services of this build; those it does not provide yet fail each call
// with a text that says so.
PluginServices desktop_plugin_services();

// The GTK backend on the calling thread (which becomes the event-loop
// thread), its windows' WM_CLASS the application identifier, as the
// installed desktop entry's StartupWMClass says; fails without a display, or
// in a build without it.
support::Result<std::shared_ptr<framework::Backend>> desktop_backend();

}  // namespace kestrelvane
