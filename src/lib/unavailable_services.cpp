/*
 * Implements the unavailable services. Each action call returns a failure whose text comes from
 * one helper, and the registration query answers false.
 */
#include "lib/unavailable_services.hpp"

namespace kestrelvane {

namespace {

// The caller passes the subject with its verb. For example, "system notifications are" gives
// "system notifications are not available in this build".
support::Error missing(std::string_view service) {
    return {std::string(service) + " not available in this build"};
}

}  // namespace

support::Result<void> UnavailableOpener::open_url(std::string_view) {
    return std::unexpected(missing("opening URLs with the default handler is"));
}

support::Result<void> UnavailableGlobalShortcuts::register_shortcut(const os::Accelerator&, Handler) {
    return std::unexpected(missing("system-wide shortcuts are"));
}

support::Result<void> UnavailableGlobalShortcuts::unregister_shortcut(const os::Accelerator&) {
    return std::unexpected(missing("system-wide shortcuts are"));
}

// Since no shortcut can ever be registered, each one reports as not registered.
bool UnavailableGlobalShortcuts::is_registered(const os::Accelerator&) const { return false; }

support::Result<void> UnavailableNotifier::show(const os::Notification&) {
    return std::unexpected(missing("system notifications are"));
}

}  // namespace kestrelvane
