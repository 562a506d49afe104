#pragma once

// Opens a URL with the system's default handler for its scheme.

#include <string_view>

#include "support/error.hpp"

namespace os {

class Opener {
public:
    virtual ~Opener() = default;
    virtual support::Result<void> open_url(std::string_view url) = 0;
};

}  // namespace os
