/*
 * Describes a system notification as a title and a body text, and an interface whose show call may
 * fail.
 */
#pragma once

// System notifications.

#include <string>

#include "support/error.hpp"

namespace os {

struct Notification {
    std::string title;
    std::string body;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual support::Result<void> show(const Notification& notification) = 0;
};

}  // namespace os
