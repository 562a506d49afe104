// The options the program answers itself, before anything starts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/command_line.hpp"

namespace kestrelvane {
namespace {

const std::string kUsage =
    "Usage: kestrelvane-desktop [kestrelvane://open/PATH...]\n"
    "       kestrelvane-desktop --help | --version\n";

const std::string kHelp = kUsage +
                          "Starts Kestrelvane. While Kestrelvane runs, a further start hands its links to it and ends;\n"
                          "a link kestrelvane://open/PATH opens PATH in the main window.\n"
                          "\n"
                          "  --help     print this help and exit\n"
                          "  --version  print the version and exit\n";

std::string refusal(const std::string& option) {
    return "kestrelvane-desktop: unknown option '" + option + "'\n" + kUsage;
}

struct LineCase {
    std::vector<std::string> arguments;  // after the program path
    std::optional<CommandLineAnswer> expected;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << "[";
    for (const auto& argument : c.arguments) *out << " '" << argument << "'";
    *out << " ]";
}

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, AnswersOptionsAndLeavesLinksToTheShell) {
    std::vector<std::string> arguments{"/usr/bin/kestrelvane-desktop"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    auto answer = answer_command_line(arguments);
    ASSERT_EQ(answer.has_value(), GetParam().expected.has_value());
    if (!answer) return;
    EXPECT_EQ(answer->exit_status, GetParam().expected->exit_status);
    EXPECT_EQ(answer->standard_output, GetParam().expected->standard_output);
    EXPECT_EQ(answer->standard_error, GetParam().expected->standard_error);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(
        // Nothing to answer: the shell starts, links and all.
        LineCase{{}, std::nullopt},
        LineCase{{"kestrelvane://open/chat?cid=42"}, std::nullopt},
        LineCase{{"kestrelvane://open/a", "kestrelvane://open/b"}, std::nullopt},
        LineCase{{"not-an-option"}, std::nullopt},
        // Help and version, also beside links.
        LineCase{{"--help"}, CommandLineAnswer{0, kHelp, ""}},
        LineCase{{"--version"}, CommandLineAnswer{0, "Kestrelvane 24.0.2\n", ""}},
        LineCase{{"kestrelvane://open/chat", "--version"}, CommandLineAnswer{0, "Kestrelvane 24.0.2\n", ""}},
        // The first option decides.
        LineCase{{"--help", "--version"}, CommandLineAnswer{0, kHelp, ""}},
        LineCase{{"--version", "--bogus"}, CommandLineAnswer{0, "Kestrelvane 24.0.2\n", ""}},
        LineCase{{"--bogus", "--help"}, CommandLineAnswer{2, "", refusal("--bogus")}},
        // Anything else that looks like an option is refused, never taken for a link.
        LineCase{{"-h"}, CommandLineAnswer{2, "", refusal("-h")}},
        LineCase{{"-"}, CommandLineAnswer{2, "", refusal("-")}},
        LineCase{{"--"}, CommandLineAnswer{2, "", refusal("--")}},
        LineCase{{"--HELP"}, CommandLineAnswer{2, "", refusal("--HELP")}},
        LineCase{{"--version=2"}, CommandLineAnswer{2, "", refusal("--version=2")}},
        LineCase{{"kestrelvane://open/chat", "-x"}, CommandLineAnswer{2, "", refusal("-x")}}));

TEST(CommandLineProgramPath, IsNeverTakenForAnOption) {
    EXPECT_FALSE(answer_command_line({"-kestrelvane-desktop"}).has_value());
    EXPECT_FALSE(answer_command_line({}).has_value());
}

}  // namespace
}  // namespace kestrelvane
