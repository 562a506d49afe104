/*
 * Tests Windows command-line quoting. quote_argument is checked on single arguments.
 * build_command_line is checked by splitting its output back with split_command_line and comparing
 * with the input, tricky_arguments() included. Also checks the refusals of a quote in the program
 * path and of arguments that are not UTF-8.
 */
#include "os/win32/command_line.hpp"

#include <gtest/gtest.h>

#include "recorded_start.hpp"

namespace os::win32 {
namespace {

TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::wstring argument;
        std::wstring quoted;
    };
    // Quotes are added only for empty text, spaces, tabs or a quote. Inside quotes, backslashes
    // are doubled only where a quote follows, as before the closing quote of dir with space\. A
    // literal quote gets one more backslash, so a\"b becomes "a\\\"b".
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"a\tb", L"\"a\tb\""},
        // Without white space or quotes, backslashes stand for themselves.
        {L"C:\\dir\\", L"C:\\dir\\"},
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"dir with space\\", L"\"dir with space\\\\\""},
        {L"x \\\\y", L"\"x \\\\y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted);
}

TEST(BuildCommandLine, SplitsBackIntoTheSameArguments) {
    const std::wstring program = L"C:\\Program Files\\Kestrelvane\\kestrelvane desktop.exe";
    const auto& arguments = kv_win32_test::tricky_arguments();
    auto line = build_command_line(program, arguments);
    ASSERT_TRUE(line) << line.error().message;
    auto split = split_command_line(line->c_str());
    // split holds the program first, then one entry per argument.
    ASSERT_EQ(split.size(), arguments.size() + 1);
    EXPECT_EQ(split[0], "C:\\Program Files\\Kestrelvane\\kestrelvane desktop.exe");
    for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(split[i + 1], arguments[i]) << "argument " << i;
}

TEST(BuildCommandLine, EachTrickyArgumentAloneSplitsBack) {
    for (const auto& argument : kv_win32_test::tricky_arguments()) {
        // Each argument is also built alone, so a failure points at the one argument that does not
        // come back.
        auto line = build_command_line(L"C:\\app.exe", {argument});
        ASSERT_TRUE(line);
        EXPECT_EQ(split_command_line(line->c_str()), (std::vector<std::string>{"C:\\app.exe", argument}));
    }
}

TEST(BuildCommandLine, RefusesWhatCannotBeSaid) {
    auto quote_in_program = build_command_line(L"C:\\a\"b.exe", {});
    ASSERT_FALSE(quote_in_program);
    EXPECT_EQ(quote_in_program.error().message, "a program path cannot hold a quote");
    // The byte 0xFF never occurs in valid UTF-8.
    auto not_utf8 = build_command_line(L"C:\\app.exe", {"ok", "\xFF"});
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message, "text is not valid UTF-8");
}

TEST(BuildCommandLine, NoArgumentsIsTheQuotedProgram) {
    auto line = build_command_line(L"C:\\app.exe", {});
    ASSERT_TRUE(line);
    // Even a path without spaces is quoted.
    EXPECT_EQ(*line, L"\"C:\\app.exe\"");
}

}  // namespace
}  // namespace os::win32
