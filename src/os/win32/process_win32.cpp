#include "os/process.hpp"

#include "os/win32/command_line.hpp"
#include "os/win32/process_start.hpp"
#include "os/win32/system_error.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os {

std::vector<std::string> process_arguments() { return win32::split_command_line(::GetCommandLineW()); }

support::Result<std::string> current_directory() {
    std::wstring buffer;
    for (;;) {
        // The size asked for counts the terminating NUL; the size written does not.
        const DWORD needed = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (needed == 0) return support::fail("cannot read the working folder: " + win32::last_os_error_text());
        if (needed < buffer.size()) {
            buffer.resize(needed);
            return win32::from_utf16_lossy(buffer);
        }
        buffer.resize(needed);
    }
}

support::Result<void> relaunch_process(const std::vector<std::string>& arguments) {
    auto program = win32::own_program_path();
    if (!program) return support::fail("cannot start the program again: " + program.error().message);
    // The first argument names the program; the new run is this very program.
    const std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
    auto started = win32::start_process(*program, rest);
    if (!started) return support::fail("cannot start the program again: " + started.error().message);
    // The new run takes this one's place, as an exec would: nothing of this
    // process runs on.
    ::ExitProcess(0);
}

}  // namespace os
