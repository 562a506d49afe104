/*
 * Each plug-in holds its service through a shared pointer and forwards each call to it, returning
 * the service's result unchanged. The plug-in itself adds only its name and, for opener and
 * notification, a page script.
 */
#pragma once

// Plug-ins that hand the application a system service: "opener",
// "notification" and "autostart". The service is given at registration (a
// real one, or a fake in tests).

#include <memory>
#include <string_view>

#include "framework/plugin.hpp"
#include "os/autostart.hpp"
#include "os/notification.hpp"
#include "os/opener.hpp"

namespace framework {

class OpenerPlugin final : public Plugin {
public:
    // Expects a non-null opener: open_url calls it with no check.
    explicit OpenerPlugin(std::shared_ptr<os::Opener> opener) : opener_(std::move(opener)) {}
    std::string_view name() const override { return "opener"; }
    std::optional<std::string> page_script() const override;

    support::Result<void> open_url(std::string_view url) const { return opener_->open_url(url); }

private:
    std::shared_ptr<os::Opener> opener_;
};

class NotificationPlugin final : public Plugin {
public:
    explicit NotificationPlugin(std::shared_ptr<os::Notifier> notifier) : notifier_(std::move(notifier)) {}
    std::string_view name() const override { return "notification"; }
    std::optional<std::string> page_script() const override;

    support::Result<void> notify(const os::Notification& notification) const { return notifier_->show(notification); }

private:
    std::shared_ptr<os::Notifier> notifier_;
};

class AutostartPlugin final : public Plugin {
public:
    explicit AutostartPlugin(std::shared_ptr<os::Autostart> autostart) : autostart_(std::move(autostart)) {}
    // Unlike the other two, it declares no page script, so it keeps what the Plugin base gives.
    std::string_view name() const override { return "autostart"; }

    support::Result<void> enable() const { return autostart_->enable(); }
    support::Result<void> disable() const { return autostart_->disable(); }
    // Forwards the service's answer, or its error when the state cannot be read.
    support::Result<bool> is_enabled() const { return autostart_->is_enabled(); }

private:
    std::shared_ptr<os::Autostart> autostart_;
};

}  // namespace framework
