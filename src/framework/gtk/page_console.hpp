#pragma once

// Page console output in the log: a script in every frame forwards
// console.* calls, uncaught errors and refusals of the content security
// policy to a message handler of its own.

#include <string>
#include <string_view>

namespace framework::gtk {

inline constexpr const char* kConsoleHandler = "console";

// The script, for every frame at document start.
std::string page_console_script();

// Writes one forwarded message (the script's JSON text) to the log.
void forward_console_message(std::string_view window_label, std::string_view message);

}  // namespace framework::gtk
