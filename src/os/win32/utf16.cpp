/*
 * Converts between UTF-8 and UTF-16 with the Windows code page functions. Each conversion calls
 * once without a buffer to learn the size, then again into a buffer of exactly that size, and that
 * second call must report the same count. The two UTF-16 to UTF-8 functions share narrow and
 * differ only in whether invalid UTF-16 is an error.
 */
#include "os/win32/utf16.hpp"

#include <climits>

#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
    // Empty input returns early because the system reports 0 for it, which would otherwise read as
    // failure.
    if (text.empty()) return std::string{};
    // The system functions take int lengths, hence the INT_MAX limit.
    if (text.size() > INT_MAX) return std::nullopt;
    const auto length = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, out.data(), needed, nullptr, nullptr) != needed)
        return std::nullopt;
    return out;
}

}  // namespace

support::Result<std::wstring> to_utf16(std::string_view text) {
    if (text.empty()) return std::wstring{};
    if (text.size() > INT_MAX) return support::fail("text too long to convert to UTF-16");
    const auto length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return support::fail("text is not valid UTF-8");
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), needed) != needed)
        return support::fail("text is not valid UTF-8");
    return out;
}

std::string from_utf16_lossy(std::wstring_view text) {
    // Without WC_ERR_INVALID_CHARS the system writes U+FFFD for each unpaired
    // surrogate; the conversion then has no other way to fail.
    return narrow(text, 0).value_or(std::string{});
}

std::optional<std::string> from_utf16_strict(std::wstring_view text) { return narrow(text, WC_ERR_INVALID_CHARS); }

}  // namespace os::win32
