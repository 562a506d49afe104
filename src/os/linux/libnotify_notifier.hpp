#pragma once

// System notifications through libnotify (org.freedesktop.Notifications on
// the session bus).

#include <string>

#include "os/notification.hpp"

namespace os::linux_notify {

class LibnotifyNotifier final : public Notifier {
public:
    // `app_name` is the application name the notification server shows.
    explicit LibnotifyNotifier(std::string app_name);

    // Hands the notification to the server and waits for its answer; the
    // error is the bus's or the server's message.
    support::Result<void> show(const Notification& notification) override;

private:
    std::string app_name_;
};

}  // namespace os::linux_notify
