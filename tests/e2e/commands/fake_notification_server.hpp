#pragma once

// A notification server on the session bus (org.freedesktop.Notifications,
// through GDBus on a thread of its own) that records every Notify call, or
// refuses it with a D-Bus error when told to.

#include <gio/gio.h>

#include <condition_variable>
#include <future>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e_commands {

struct ReceivedNotification {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::vector<std::string> hint_names;
    std::int32_t expire_timeout = 0;
};

class FakeNotificationServer {
public:
    // Owns the name before it returns; fails the calling test when it cannot.
    FakeNotificationServer();
    ~FakeNotificationServer();

    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool running() const { return running_; }
    std::vector<ReceivedNotification> received() const;
    // Later Notify calls fail with this D-Bus error message.
    void refuse_with(std::optional<std::string> message);

    void handle_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);

private:
    void run(std::promise<bool>& started);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    bool running_ = false;
    mutable std::mutex mutex_;
    std::vector<ReceivedNotification> received_;
    std::optional<std::string> refusal_;
    std::thread thread_;
};

}  // namespace e2e_commands
