#pragma once

// Start at log-in on Windows: a value named after the application under the
// user's key HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run,
// holding the program's path in quotes. Enabled while the value exists.

#include <filesystem>
#include <string>

#include "os/autostart.hpp"

namespace os::win32 {

inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RunKeyAutostart final : public Autostart {
public:
    // `name`: the application's name, which names the value; `program`: the
    // absolute path of the program started at log-in, with no arguments.
    RunKeyAutostart(std::string name, std::filesystem::path program);

    support::Result<void> enable() override;
    support::Result<void> disable() override;
    support::Result<bool> is_enabled() override;

private:
    support::Result<std::wstring> value_name() const;

    std::string name_;
    std::filesystem::path program_;
};

}  // namespace os::win32
