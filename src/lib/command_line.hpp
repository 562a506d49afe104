#pragma once

// The options the program answers by itself, before it starts the shell or
// hands anything to a running one.

#include <optional>
#include <string>
#include <vector>

namespace kestrelvane {

// What to print and the exit status to end with.
struct CommandLineAnswer {
    int exit_status = 0;
    std::string standard_output;
    std::string standard_error;
};

// `arguments`: the command line, program path first. The first argument
// that starts with "-" decides: --help and --version are answered, any other
// is refused with the usage (status 2). Nothing when there is no such
// argument: the shell starts, and its arguments (links) go their usual way.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments);

}  // namespace kestrelvane
