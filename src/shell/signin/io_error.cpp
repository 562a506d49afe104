/*
 * Formats an error code as its message followed by "(os error N)", where N is the numeric value.
 */
#include "shell/signin/io_error.hpp"

#include <fmt/format.h>

namespace kestrelvane::shell::signin {

std::string signin_io_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

}  // namespace kestrelvane::shell::signin
