#pragma once

#include <string_view>

namespace support {

inline constexpr int kFatalExitStatus = 101;

// Writes the message to standard error and ends the process with status 101.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace support
