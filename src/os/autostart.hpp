/*
 * An interface to turn start at log-in on or off and to ask whether it is on.
 */
#pragma once

// Start at log-in.

#include "support/error.hpp"

namespace os {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual support::Result<void> enable() = 0;
    virtual support::Result<void> disable() = 0;
    virtual support::Result<bool> is_enabled() = 0;
};

}  // namespace os
