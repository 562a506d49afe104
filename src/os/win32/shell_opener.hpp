#pragma once

// Opens URLs with the handler the user's system has for their scheme
// (ShellExecuteW with the "open" verb).

#include "os/opener.hpp"

namespace os::win32 {

class ShellOpener final : public Opener {
public:
    // Only a URL is handed on: text that does not begin with a scheme of two
    // or more characters and a colon (a program name, a relative path, a
    // drive-letter or network path) is refused, so it can never start a
    // program by its name or path.
    support::Result<void> open_url(std::string_view url) override;
};

// True when `text` begins with a URL scheme of at least two characters
// followed by ":".
bool begins_with_url_scheme(std::string_view text);

}  // namespace os::win32
