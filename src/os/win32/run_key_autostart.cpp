/*
 * Manages a start-at-log-in entry, stored as a string value under the current user's Run key.
 * Every method first derives the value name from name_ through value_name, which refuses an empty
 * name. enable writes the quoted absolute program path, disable deletes the value, and is_enabled
 * checks only that the value exists. The registry holds all the state; the object keeps only the
 * name and the path.
 */
#include "os/win32/run_key_autostart.hpp"

#include <cstdint>

#include "os/win32/system_error.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

// LSTATUS values are system error codes, so os_error_text can describe them.
support::Error registry_error(LSTATUS status) { return {os_error_text(static_cast<std::int32_t>(status))}; }

}  // namespace

RunKeyAutostart::RunKeyAutostart(std::string name, std::filesystem::path program)
    : name_(std::move(name)), program_(std::move(program)) {}

support::Result<std::wstring> RunKeyAutostart::value_name() const {
    // The empty name is the key's default value, which is not an entry.
    if (name_.empty()) return support::fail("an empty application name cannot name a start-at-log-in entry");
    return to_utf16(name_);
}

support::Result<void> RunKeyAutostart::enable() {
    auto name = value_name();
    if (!name) return std::unexpected(name.error());
    const std::wstring& program = program_.native();
    // The path is quoted so that spaces, as in C:\Apps\My App\app.exe, do not split it. A relative
    // path, or one that contains a quote and would end the quoting early, is refused.
    if (!program_.is_absolute() || program.find(L'"') != std::wstring::npos) {
        return support::fail("the program path \"" + from_utf16_lossy(program) + "\" cannot be started at log-in");
    }
    const std::wstring command = L"\"" + program + L"\"";
    // The size counts bytes including the terminating NUL: a 20-character command is 21 × 2 = 42
    // bytes. RegSetKeyValueW creates the Run key if it is missing.
    const LSTATUS status = ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKeyPath, name->c_str(), REG_SZ, command.c_str(),
                                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return {};
}

support::Result<void> RunKeyAutostart::disable() {
    auto name = value_name();
    if (!name) return std::unexpected(name.error());
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKeyPath, name->c_str());
    // Missing value or missing key: nothing starts at log-in either way.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return std::unexpected(registry_error(status));
    return {};
}

support::Result<bool> RunKeyAutostart::is_enabled() {
    auto name = value_name();
    if (!name) return std::unexpected(name.error());
    // With RRF_RT_ANY and no data buffers, any existing value counts as enabled, whatever its type
    // or whatever path it holds.
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, name->c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) return true;
    if (status == ERROR_FILE_NOT_FOUND) return false;
    return std::unexpected(registry_error(status));
}

}  // namespace os::win32
