/*
 * Replaces a file's whole content on Windows by writing a temporary file in the same folder,
 * flushing it, then moving it over the target in one step. The temporary file gets security for
 * the process's user only. Every failure after it is created deletes it and returns the system's
 * error text.
 */
#include "os/atomic_file.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "os/win32/handles.hpp"
#include "os/win32/system_error.hpp"
#include "os/win32/user_security.hpp"
#include "os/win32/windows_api.hpp"

namespace os {

namespace {

support::Result<void> last_failure() { return support::fail(win32::last_os_error_text()); }

// A name beside `file` that no other writer of this process or another uses.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    // Shared by every call in this process. Together with the process id it keeps temporary names
    // apart between threads and processes, and CREATE_NEW fails rather than reuse a leftover name.
    static std::atomic<std::uint32_t> counter{0};
    return file.parent_path() / (file.filename().native() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                                 std::to_wstring(++counter) + L".tmp");
}

}  // namespace

support::Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view content) {
    auto sid = win32::process_user_sid(::GetCurrentProcess());
    if (!sid) return std::unexpected(sid.error());
    auto security = win32::owner_only_security(*sid, false);
    if (!security) return std::unexpected(security.error());

    // Created for the owner only; the same folder keeps the move atomic.
    const std::filesystem::path temporary = temporary_beside(file);
    win32::UniqueHandle handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &security->attributes, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return last_failure();

    bool written = true;
    while (written && !content.empty()) {
        DWORD wrote = 0;
        // WriteFile takes a DWORD count, so content goes out in pieces of at most 1u << 30 bytes,
        // and each loop resumes after the bytes actually written.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        written = ::WriteFile(handle.get(), content.data(), piece, &wrote, nullptr) != FALSE;
        content.remove_prefix(wrote);
    }
    if (written) written = ::FlushFileBuffers(handle.get()) != FALSE;
    // The error code is captured before reset closes the handle, because the close can overwrite
    // the thread's last error.
    DWORD error = written ? ERROR_SUCCESS : ::GetLastError();
    handle.reset();
    if (error == ERROR_SUCCESS &&
        !::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(temporary.c_str());
        return support::fail(win32::os_error_text(static_cast<std::int32_t>(error)));
    }
    return {};
}

}  // namespace os
