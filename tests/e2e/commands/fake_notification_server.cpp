/*
 * Serves the desktop notification interface on the session bus from a thread of its own, so that
 * notifications sent by the code under test are recorded instead of shown. The constructor starts
 * the thread and blocks until run reports whether it owns the bus name. run owns its main context,
 * connection and loop, and tears them down once the loop quits. The destructor asks that loop to
 * quit and joins the thread. handle_call answers each method; Notify stores what it receives under
 * a mutex, which received() and refuse_with share with the server thread.
 */
#include "commands/fake_notification_server.hpp"

#include <gtest/gtest.h>

#include <future>

namespace e2e_commands {
namespace {

// Only the interface described here, interfaces[0], is registered on the object.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)XML";

// The server object is passed as user data when the object is registered, so each call is
// forwarded to it.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<FakeNotificationServer*>(data)->handle_call(method, parameters, invocation);
}

// Handles method calls only; the interface declares no properties, so the getter and setter are
// null.
const GDBusInterfaceVTable kVtable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

// started is a local that the thread borrows by reference. This is valid because ready.get() waits
// for set_value. If the name cannot be owned, the object still exists but reports running() false.
FakeNotificationServer::FakeNotificationServer() {
    std::promise<bool> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] { run(started); });
    running_ = ready.get();
    if (!running_) ADD_FAILURE() << "the fake notification server could not own its name";
}

// loop_ exists only when the name was owned. The quit is posted into the server's own context so
// it runs on that thread. In the other case run has already returned, and join still works.
FakeNotificationServer::~FakeNotificationServer() {
    if (loop_) {
        g_main_context_invoke(
            context_, [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
    }
    thread_.join();
}

// Making the new context the thread default ties the connection's dispatch to this thread's loop
// rather than to the app's default context.
void FakeNotificationServer::run(std::promise<bool>& started) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
        // A private connection made from the session bus address, so the fake's name and object
        // live apart from any shared session connection in the process.
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    bool owned = false;
    if (connection_ && node) {
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                          node->interfaces[0], &kVtable, this, nullptr, nullptr);
        // Asks the bus for the name with flag 4. owned is true only when the object was registered
        // and the reply code is 1.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owned = registration_ != 0 && result == 1;
            g_variant_unref(reply);
        }
    }
    if (error) g_error_free(error);
    if (node) g_dbus_node_info_unref(node);
    // The loop is created before set_value, so once the constructor returns, the destructor sees
    // loop_ set exactly when the name was owned.
    if (owned) loop_ = g_main_loop_new(context_, FALSE);
    started.set_value(owned);
    // Blocks here until the destructor's posted quit runs, then falls through to tear down.
    if (owned) g_main_loop_run(loop_);

    // Tear-down happens on this same thread in reverse order: the object, the connection, the
    // loop, and finally the context.
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    if (loop_) g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

void FakeNotificationServer::handle_call(const gchar* method, GVariant* parameters,
                                         GDBusMethodInvocation* invocation) {
    const std::string name = method;
    if (name == "GetCapabilities") {
        // The fake advertises only the body capability.
        const gchar* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "kv-tests", "1.0", "1.2"));
    } else if (name == "CloseNotification") {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Notify") {
        // The refusal is copied under the lock, so the D-Bus reply is sent without holding the
        // mutex.
        std::optional<std::string> refusal;
        {
            std::lock_guard lock(mutex_);
            refusal = refusal_;
        }
        if (refusal) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                       refusal->c_str());
            return;
        }
        ReceivedNotification note;
        const gchar *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariantIter* actions = nullptr;
        GVariantIter* hints = nullptr;
        // The & formats borrow strings from parameters. They are copied into std::string fields
        // before the invocation returns.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &note.replaces_id, &icon, &summary, &body, &actions,
                      &hints, &note.expire_timeout);
        note.app_name = app_name;
        note.app_icon = icon;
        note.summary = summary;
        note.body = body;
        const gchar* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action)) note.actions.emplace_back(action);
        const gchar* hint = nullptr;
        GVariant* value = nullptr;
        // Only hint names are kept. Each boxed value returned by the iterator is released straight
        // away.
        while (g_variant_iter_next(hints, "{&sv}", &hint, &value)) {
            note.hint_names.emplace_back(hint);
            g_variant_unref(value);
        }
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        std::uint32_t id = 0;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(note));
            // The returned id is the count after the push, so the first notification gets 1 and
            // the second gets 2.
            id = static_cast<std::uint32_t>(received_.size());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else {
        // Any method not declared above is answered with UnknownMethod.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

// Returns a copy taken under the lock, so the test can read while the server thread is appending.
std::vector<ReceivedNotification> FakeNotificationServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// A message makes every later Notify fail with that text. nullopt restores normal recording.
void FakeNotificationServer::refuse_with(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(message);
}

}  // namespace e2e_commands
