/*
 * Answers the options the program handles by itself and builds the usage, help and version texts
 * with fmt from configuration constants. answer_command_line skips the program path and every
 * argument that does not start with '-'. The first argument that does start with '-' settles the
 * answer.
 */
#include "lib/command_line.hpp"

#include <fmt/format.h>

#include "config/app_config.hpp"
#include "config/package_record.hpp"

namespace kestrelvane {

namespace {

// {0} is the package name, used on both lines; {1} is the deep-link scheme.
std::string usage() {
    return fmt::format("Usage: {0} [{1}://open/PATH...]\n"
                       "       {0} --help | --version\n",
                       config::PACKAGE_NAME, config::DEEP_LINK_SCHEME);
}

std::string help() {
    return usage() + fmt::format(
                         "Starts {0}. While {0} runs, a further start hands its links to it and ends;\n"
                         "a link {1}://open/PATH opens PATH in the main window.\n"
                         "\n"
                         "  --help     print this help and exit\n"
                         "  --version  print the version and exit\n",
                         config::PRODUCT_NAME, config::DEEP_LINK_SCHEME);
}

}  // namespace

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments) {
    // Starts at index 1 to skip the program path; an empty vector, or one with only the path,
    // gives nullopt.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with('-')) continue;
        if (argument == "--help") return CommandLineAnswer{0, help(), ""};
        if (argument == "--version") {
            return CommandLineAnswer{0, fmt::format("{} {}\n", config::PRODUCT_NAME, config::PRODUCT_VERSION), ""};
        }
        // A lone "-" or "--help=x" lands here as well: status 2, nothing on standard output, and
        // the error text followed by the usage.
        return CommandLineAnswer{2, "", fmt::format("{}: unknown option '{}'\n{}", config::PACKAGE_NAME, argument, usage())};
    }
    return std::nullopt;
}

}  // namespace kestrelvane
