#pragma once

// Conversions between the UTF-8 texts of the program and the UTF-16 texts of
// the Windows API.

#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace os::win32 {

// Fails on text that is not valid UTF-8.
support::Result<std::wstring> to_utf16(std::string_view text);

// Every unpaired surrogate becomes U+FFFD.
std::string from_utf16_lossy(std::wstring_view text);

// nullopt when the text holds an unpaired surrogate.
std::optional<std::string> from_utf16_strict(std::wstring_view text);

}  // namespace os::win32
