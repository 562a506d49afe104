#pragma once

#include <cstdint>
#include <string>

namespace os::win32 {

// "{system message} (os error {code})" for a Windows error or HRESULT code.
std::string os_error_text(std::int32_t code);

// The same for the calling thread's last error.
std::string last_os_error_text();

}  // namespace os::win32
