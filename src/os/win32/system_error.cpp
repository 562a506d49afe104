/*
 * Turns a Windows error or HRESULT code into readable text: system_message asks the system for the
 * message in a buffer the system allocates, frees it, trims the trailing line break and converts
 * it to UTF-8, and os_error_text appends the numeric code.
 */
#include "os/win32/system_error.hpp"

#include <memory>
#include <string_view>

#include "os/win32/handles.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

std::string system_message(std::int32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return "Unknown error";
    const std::unique_ptr<wchar_t, LocalMemoryFreer> owned(buffer);
    std::wstring_view text(buffer, length);
    // The system's messages end in a line break.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    return from_utf16_lossy(text);
}

}  // namespace

std::string os_error_text(std::int32_t code) {
    // The code is printed signed, so HRESULT 0x80070005 shows as -2147024891.
    return system_message(code) + " (os error " + std::to_string(code) + ")";
}

// GetLastError is read while the argument is built, before any call inside os_error_text can
// overwrite it.
std::string last_os_error_text() { return os_error_text(static_cast<std::int32_t>(::GetLastError())); }

}  // namespace os::win32
