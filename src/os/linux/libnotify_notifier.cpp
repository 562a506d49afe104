/*
 * Shows one notification per call through libnotify. The library is initialised once per process,
 * under a mutex, and then a notification object is created, shown and released. The GObject and
 * the GError sit in `unique_ptr`s with matching deleters, so every return path frees them.
 */
#include "os/linux/libnotify_notifier.hpp"

#include <libnotify/notify.h>

#include <memory>
#include <mutex>

namespace os::linux_notify {
namespace {

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

support::Result<void> LibnotifyNotifier::show(const Notification& notification) {
    // libnotify keeps one process-wide name; the first notifier sets it.
    static std::mutex init_mutex;
    {
        std::lock_guard lock(init_mutex);
        // Once the library is initialised, later notifiers with another `app_name` do not change
        // the name it uses.
        if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
            return support::fail("the notification library could not be initialised");
        }
    }
    std::unique_ptr<NotifyNotification, ObjectDeleter> shown(
        notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr));
    if (!shown) return support::fail("the notification could not be created");
    GError* raw_error = nullptr;
    const gboolean ok = notify_notification_show(shown.get(), &raw_error);
    // Wrapped before any check, so the error is freed on every path; its message is preferred over
    // the bare false result.
    std::unique_ptr<GError, ErrorDeleter> error(raw_error);
    if (error) return support::fail(error->message ? error->message : "the notification could not be shown");
    if (!ok) return support::fail("the notification could not be shown");
    return {};
}

}  // namespace os::linux_notify
