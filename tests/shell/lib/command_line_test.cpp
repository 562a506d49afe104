// The options the program answers itself, before anything starts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/command_line.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane {
namespace {

// The two usage lines are shared by the help text and by every refusal, so each refusal case also
// checks that the usage follows the error line.
const std::string kUsage =
    "Usage: kestrelvane-desktop [kestrelvane://open/PATH...]\n"
    "       kestrelvane-desktop --help | --version\n";

// The help text begins with the usage, so a --help answer's standard output starts exactly as the
// usage does.
const std::string kHelp = kUsage +
                          "Starts Kestrelvane. While Kestrelvane runs, a further start hands its links to it and ends;\n"
                          "a link kestrelvane://open/PATH opens PATH in the main window.\n"
                          "\n"
                          "  --help     print this help and exit\n"
                          "  --version  print the version and exit\n";

// Builds the expected standard error for a refused option: the option in quotes, then the usage.
// For "-h" that is the unknown-option line naming '-h', followed by kUsage.
std::string refusal(const std::string& option) {
    return "kestrelvane-desktop: unknown option '" + option + "'\n" + kUsage;
}

// An expected of nullopt means answer_command_line must return nothing, so the shell goes on to
// start. Otherwise the exit status and both streams must match exactly.
struct LineCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program path
    std::optional<CommandLineAnswer> expected;
};

// Gives each case a printed form made only of its quoted arguments.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << "[";
    for (const auto& argument : c.arguments) *out << " '" << argument << "'";
    *out << " ]";
}

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, AnswersOptionsAndLeavesLinksToTheShell) {
    // The program path is put first, as on a real command line, so each case's arguments start
    // after it.
    std::vector<std::string> arguments{"/usr/bin/kestrelvane-desktop"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    auto answer = answer_command_line(arguments);
    // Presence is compared first, and the early return keeps an empty answer from being
    // dereferenced.
    ASSERT_EQ(answer.has_value(), GetParam().expected.has_value());
    if (!answer) return;
    EXPECT_EQ(answer->exit_status, GetParam().expected->exit_status);
    EXPECT_EQ(answer->standard_output, GetParam().expected->standard_output);
    EXPECT_EQ(answer->standard_error, GetParam().expected->standard_error);
}

// Words without a leading dash are left alone, as "plain_word" shows. Among dash-led arguments
// only the first decides: "--version" before "--bogus" answers with status 0, while "--bogus"
// before "--help" is refused with status 2. Each case's test name is taken from LineCase::name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(
        // Nothing to answer: the shell starts, links and all.
        LineCase{"nothing", {}, std::nullopt},
        LineCase{"one_link", {"kestrelvane://open/chat?cid=42"}, std::nullopt},
        LineCase{"two_links", {"kestrelvane://open/a", "kestrelvane://open/b"}, std::nullopt},
        LineCase{"plain_word", {"not-an-option"}, std::nullopt},
        // Help and version, also beside links.
        LineCase{"help", {"--help"}, CommandLineAnswer{0, kHelp, ""}},
        LineCase{"version", {"--version"}, CommandLineAnswer{0, "Kestrelvane 24.0.2\n", ""}},
        LineCase{"link_then_version", {"kestrelvane://open/chat", "--version"},
                 CommandLineAnswer{0, "Kestrelvane 24.0.2\n", ""}},
        // The first option decides.
        LineCase{"help_then_version", {"--help", "--version"}, CommandLineAnswer{0, kHelp, ""}},
        LineCase{"version_then_unknown", {"--version", "--bogus"}, CommandLineAnswer{0, "Kestrelvane 24.0.2\n", ""}},
        LineCase{"unknown_then_help", {"--bogus", "--help"}, CommandLineAnswer{2, "", refusal("--bogus")}},
        // Anything else that looks like an option is refused, never taken for a link.
        LineCase{"short_h", {"-h"}, CommandLineAnswer{2, "", refusal("-h")}},
        LineCase{"lone_dash", {"-"}, CommandLineAnswer{2, "", refusal("-")}},
        LineCase{"double_dash", {"--"}, CommandLineAnswer{2, "", refusal("--")}},
        LineCase{"upper_case_help", {"--HELP"}, CommandLineAnswer{2, "", refusal("--HELP")}},
        LineCase{"version_with_value", {"--version=2"}, CommandLineAnswer{2, "", refusal("--version=2")}},
        LineCase{"link_then_short_x", {"kestrelvane://open/chat", "-x"}, CommandLineAnswer{2, "", refusal("-x")}}),
    param_names::by<&LineCase::name>);

// The first element is always the program path, so a leading dash there is not read as an option.
// An empty list gives no answer either.
TEST(CommandLineProgramPath, IsNeverTakenForAnOption) {
    EXPECT_FALSE(answer_command_line({"-kestrelvane-desktop"}).has_value());
    EXPECT_FALSE(answer_command_line({}).has_value());
}

}  // namespace
}  // namespace kestrelvane
