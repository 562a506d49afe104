#pragma once

// Command lines of Windows programs: one text that the started program splits
// into its arguments by the rules of CommandLineToArgvW.

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace os::win32 {

// One argument as CommandLineToArgvW reads it back unchanged: as it is when it
// holds no white space or quote and is not empty; otherwise in quotes, with a
// quote escaped by a backslash and the backslashes before a quote (or before
// the closing quote) doubled.
std::wstring quote_argument(std::wstring_view argument);

// The program in quotes (the first argument is read up to the next quote,
// without escapes), then each argument quoted and after a space. Fails on a
// program path that holds a quote and on text that is not UTF-8.
support::Result<std::wstring> build_command_line(std::wstring_view program, const std::vector<std::string>& arguments);

// The arguments of `command_line` as CommandLineToArgvW splits them, in
// UTF-8; empty when the system cannot split it.
std::vector<std::string> split_command_line(const wchar_t* command_line);

}  // namespace os::win32
