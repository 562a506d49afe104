#pragma once

// The program's one start-up path.

#include "framework/app.hpp"
#include "lib/plugins.hpp"

namespace kestrelvane {

// Answers --help, --version and unknown options and ends (command_line.hpp);
// otherwise sets up telemetry, configures the application builder, builds
// the context on its own thread, then builds the application and runs its
// event loop.
// Never returns: the process ends with the loop's exit status, or with 101
// after a fatal stop.
[[noreturn]] void run();

// The builder with the nine plug-ins over `services`, the command handler,
// the setup hook and the window-event handler.
framework::Builder shell_builder(PluginServices services);

}  // namespace kestrelvane
