#pragma once

#include <string>
#include <system_error>

namespace kestrelvane::shell::signin {

// An operating-system error as the page reads it: "{message} (os error {code})".
std::string signin_io_error_text(const std::error_code& error);

}  // namespace kestrelvane::shell::signin
