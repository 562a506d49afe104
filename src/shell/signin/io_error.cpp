#include "shell/signin/io_error.hpp"

#include <cerrno>

#include <fmt/format.h>

namespace kestrelvane::shell::signin {

std::string signin_io_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::error_code last_os_error() { return {errno, std::system_category()}; }

}  // namespace kestrelvane::shell::signin
