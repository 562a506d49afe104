#pragma once

// System services a build does not provide: without the desktop backend, or
// not yet on its platform. Each call fails with a text naming the missing
// service, so callers report it as any other failure instead of pretending
// to succeed.

#include <string>

#include "os/global_shortcut.hpp"
#include "os/notification.hpp"
#include "os/opener.hpp"

namespace kestrelvane {

class UnavailableOpener final : public os::Opener {
public:
    support::Result<void> open_url(std::string_view url) override;
};

class UnavailableGlobalShortcuts final : public os::GlobalShortcuts {
public:
    support::Result<void> register_shortcut(const os::Accelerator& shortcut, Handler handler) override;
    support::Result<void> unregister_shortcut(const os::Accelerator& shortcut) override;
    bool is_registered(const os::Accelerator& shortcut) const override;
};

class UnavailableNotifier final : public os::Notifier {
public:
    support::Result<void> show(const os::Notification& notification) override;
};

}  // namespace kestrelvane
