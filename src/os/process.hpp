#pragma once

// The running process: its command line, working folder and a fresh start.

#include <string>
#include <vector>

#include "support/error.hpp"

namespace os {

// The command line, program path first; empty when it cannot be read.
std::vector<std::string> process_arguments();

support::Result<std::string> current_directory();

// Replaces the process with a new run of the same program and these
// arguments (the first names the program). Returns only on failure.
support::Result<void> relaunch_process(const std::vector<std::string>& arguments);

}  // namespace os
