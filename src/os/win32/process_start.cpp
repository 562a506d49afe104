/*
 * Starts other programs and finds this program's own path. start_process builds a command line,
 * calls CreateProcessW with the exact program path and no handle inheritance, and answers an owned
 * process handle. own_program_path retries with a doubling buffer until the path fits.
 */
#include "os/win32/process_start.hpp"

#include "os/win32/command_line.hpp"
#include "os/win32/system_error.hpp"
#include "os/win32/windows_api.hpp"

namespace os::win32 {

support::Result<UniqueHandle> start_process(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) {
    auto line = build_command_line(program.native(), arguments);
    if (!line) return std::unexpected(line.error());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line it is given.
    if (!::CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                          nullptr, &startup, &started)) {
        return support::fail(last_os_error_text());
    }
    ::CloseHandle(started.hThread);
    // The thread handle is closed right after creation; only the process handle is handed to the
    // caller.
    return UniqueHandle(started.hProcess);
}

support::Result<std::filesystem::path> own_program_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return support::fail(last_os_error_text());
        // A path that fills the buffer may have been cut short.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        // The buffer starts at 260 and doubles to 520, 1040 and so on up to 33280. If the path
        // still fills 33280, the call fails.
        if (buffer.size() >= 32768) return support::fail("the program's path is too long");
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace os::win32
