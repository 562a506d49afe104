#pragma once

// The command dispatcher of the shell's own page commands: matches the
// name, decodes the arguments, runs the body inline on the event-loop thread
// or as a task on the asynchronous runtime, and answers exactly once.

#include <array>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/invoke.hpp"
#include "lib/dispatch_services.hpp"

namespace kestrelvane {

// The eighteen command names, in the order of the command table.
extern const std::array<std::string_view, 18> SHELL_COMMANDS;

// True when the name is one of the commands (exact, byte for byte): the
// invocation has been answered or moved into a task that will answer it.
// False otherwise, with nothing answered; the framework then answers
// "Command {} not found".
bool dispatch_command(const framework::AppHandle& app, framework::Invoke& invoke, const CommandServices& services);

// The application's only command handler: dispatch_command over the
// system services. Holds no state.
bool invoke_handler(const framework::AppHandle& app, framework::Invoke& invoke);

}  // namespace kestrelvane
