/*
 * Builds and splits Windows command lines. build_command_line quotes the program and passes each
 * UTF-8 argument, once converted to UTF-16, through quote_argument. split_command_line leaves the
 * splitting to CommandLineToArgvW and converts each piece back to UTF-8.
 */
#include "os/win32/command_line.hpp"

#include <memory>

#include "os/win32/handles.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

#include <shellapi.h>

namespace os::win32 {

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    // For example, say "hi" becomes "say \"hi\"", and an empty argument becomes "".
    std::wstring quoted = L"\"";
    // Counts a run of backslashes until the next unit shows whether they must be doubled.
    std::size_t backslashes = 0;
    for (wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes only escape when a quote follows them.
        quoted.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += unit;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

support::Result<std::wstring> build_command_line(std::wstring_view program, const std::vector<std::string>& arguments) {
    if (program.find(L'"') != std::wstring_view::npos) return support::fail("a program path cannot hold a quote");
    std::wstring line = L"\"";
    line += program;
    line += L'"';
    for (const auto& argument : arguments) {
        auto wide = to_utf16(argument);
        if (!wide) return std::unexpected(wide.error());
        line += L' ';
        line += quote_argument(*wide);
    }
    return line;
}

std::vector<std::string> split_command_line(const wchar_t* command_line) {
    int count = 0;
    wchar_t** raw = ::CommandLineToArgvW(command_line, &count);
    if (raw == nullptr) return {};
    // Frees the array that CommandLineToArgvW allocated with LocalFree, on every return path.
    const std::unique_ptr<wchar_t*, LocalMemoryFreer> owned(raw);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(from_utf16_lossy(raw[i]));
    return arguments;
}

}  // namespace os::win32
