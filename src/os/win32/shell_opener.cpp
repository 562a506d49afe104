#include "os/win32/shell_opener.hpp"

#include <cstdint>

#include "os/win32/system_error.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

#include <objbase.h>
#include <shellapi.h>

namespace os::win32 {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ShellExecuteW answers a value above 32 on success, otherwise an old error
// number: a system error code, or one of its own that stands for one.
std::string shell_execute_error(INT_PTR result) {
    switch (result) {
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE: return os_error_text(ERROR_NO_ASSOCIATION);
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY: return os_error_text(ERROR_DDE_FAIL);
        case SE_ERR_DLLNOTFOUND: return os_error_text(ERROR_DLL_NOT_FOUND);
        case SE_ERR_SHARE: return os_error_text(ERROR_SHARING_VIOLATION);
        case 0: return os_error_text(ERROR_OUTOFMEMORY);
        default: {
            const DWORD code = ::GetLastError();
            return os_error_text(static_cast<std::int32_t>(code != 0 ? code : static_cast<DWORD>(result)));
        }
    }
}

}  // namespace

bool begins_with_url_scheme(std::string_view text) {
    if (text.empty() || !is_ascii_letter(text[0])) return false;
    std::size_t length = 1;
    while (length < text.size()) {
        const char c = text[length];
        if (c == ':') return length >= 2;
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
        ++length;
    }
    return false;
}

support::Result<void> ShellOpener::open_url(std::string_view url) {
    if (!begins_with_url_scheme(url)) return support::fail("only a URL can be opened");
    auto wide = to_utf16(url);
    if (!wide) return std::unexpected(wide.error());

    // The handler may be a shell extension reached through COM, which wants
    // a single-threaded apartment on this thread; a thread already in
    // another apartment keeps it.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ::SetLastError(0);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    const std::string error = result > 32 ? std::string() : shell_execute_error(result);
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (!error.empty()) return support::fail(error);
    return {};
}

}  // namespace os::win32
