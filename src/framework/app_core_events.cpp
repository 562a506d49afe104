// Framework events: app-level listeners and page listeners.

#include "framework/app_core.hpp"

#include <utility>

#include <fmt/format.h>

namespace framework::detail {

namespace {

support::Error invalid_event_name(std::string_view name) {
    return {fmt::format("invalid event name \"{}\"", name)};
}

}  // namespace

support::Result<void> AppCore::emit(std::string_view event, const nlohmann::json& payload) {
    // The name is checked before the payload is serialised, so an invalid name fails even when the
    // payload is valid.
    if (!is_valid_event_name(event)) return std::unexpected(invalid_event_name(event));
    std::string text;
    try {
        // dump throws on strings that are not valid UTF-8; the exception becomes an error result
        // instead of escaping.
        text = payload.dump();
    } catch (const nlohmann::json::exception& error) {
        return support::fail(fmt::format("event payload does not serialise: {}", error.what()));
    }
    // On the loop thread the listeners registered now are the ones reached.
    if (on_loop_thread()) {
        // On the loop thread, delivery is synchronous and completes before emit returns.
        deliver_event(std::string(event), text);
        return {};
    }
    // Off the loop thread, the task carries copies of the name and text. Listeners registered
    // before the task runs are the ones reached.
    if (!post([self = shared_from_this(), name = std::string(event), text = std::move(text)] {
            self->deliver_event(name, text);
        })) {
        return support::fail("the event loop has ended");
    }
    return {};
}

void AppCore::deliver_event(const std::string& name, const std::string& payload) {
    // App listeners run first, on the loop thread, and receive the serialised text. Each page
    // listener is then forwarded to its webview, and delivery failures are ignored.
    for (const auto& [id, handler] : events_.app_listeners(name)) {
        handler(Event{id, name, payload});
    }
    auto backend = backend_.load();
    // After teardown there is no backend, so page listeners are skipped while app listeners still
    // run.
    if (!backend) return;
    for (const auto& listener : events_.page_listeners(name)) {
        (void)backend->deliver_page_event(listener.webview_label,
                                          PageEvent{listener.handler_id, listener.id, name, payload});
    }
}

EventId AppCore::listen_any(std::string event, EventHandler handler) {
    return events_.listen_app(std::move(event), std::move(handler));
}

void AppCore::unlisten(EventId id) { events_.unlisten(id); }

bool AppCore::invoke_event_command(std::string_view command, Invoke& call) {
    if (command == "listen") {
        auto event = command_arg<std::string>(call, "event");
        auto handler = command_arg<std::uint64_t>(call, "handler");
        // The arguments are checked in order (event, then handler, then the name's validity); the
        // first failure rejects.
        if (!event) {
            call.resolver.reject(event.error().message);
        } else if (!handler) {
            call.resolver.reject(handler.error().message);
        } else if (!is_valid_event_name(*event)) {
            call.resolver.reject(invalid_event_name(*event).message);
        } else {
            // The listener is registered under the calling webview's label, and the page receives
            // its new id.
            call.resolver.resolve(events_.listen_page(*event, call.message.webview_label, *handler));
        }
        return true;
    }
    if (command == "unlisten") {
        auto id = command_arg<EventId>(call, "eventId");
        if (!id) {
            call.resolver.reject(id.error().message);
        } else {
            events_.unlisten_page(call.message.webview_label, *id);
            call.resolver.resolve(nullptr);
        }
        return true;
    }
    if (command == "emit") {
        auto event = command_arg<std::string>(call, "event");
        if (!event) {
            call.resolver.reject(event.error().message);
            return true;
        }
        const auto& args = call.args();
        // A missing payload becomes JSON null. Emitting through emit() applies the same name check
        // and the same loop-thread rule as app-side emits.
        nlohmann::json payload = args.contains("payload") ? args.at("payload") : nlohmann::json();
        if (auto done = emit(*event, payload); !done) {
            call.resolver.reject(done.error().message);
        } else {
            call.resolver.resolve(nullptr);
        }
        return true;
    }
    // Returning false lets route fall through to a plug-in that happens to be named "event".
    return false;
}

}  // namespace framework::detail
