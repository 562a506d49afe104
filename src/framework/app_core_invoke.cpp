// The check before every page command and the routing after it.

#include "framework/app_core.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

namespace framework::detail {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_allowed(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }
std::string not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

}  // namespace

// The resolver holds only a weak pointer, so a pending answer does not keep the core alive; once
// the core is gone the answer is dropped. An answer given off the loop is posted to the loop
// thread.
InvokeResolver AppCore::make_resolver(const std::string& command, AnswerSink answer) {
    std::weak_ptr<AppCore> weak = weak_from_this();
    // The sink is shared so that the posted lambda and any copies of the callback all reach the
    // same AnswerSink.
    auto sink = std::make_shared<AnswerSink>(std::move(answer));
    return InvokeResolver(command, [weak, sink](InvokeResponse response) {
        auto self = weak.lock();
        if (!self) return;
        if (self->on_loop_thread()) {
            (*sink)(std::move(response));
            return;
        }
        // If post refuses because the loop has ended, the answer is not delivered.
        self->post([sink, response = std::move(response)]() mutable { (*sink)(std::move(response)); });
    });
}

void AppCore::invoke(InvokeMessage message, AnswerSink answer) {
    Invoke call;
    call.origin = request_origin(message.url);
    call.resolver = make_resolver(message.command, std::move(answer));
    call.message = std::move(message);
    const std::string& command = call.message.command;

    std::optional<std::vector<CommandGrant>> grants;
    bool own_manifest_present = false;
    {
        // authority_mutex_ serialises every read of context_.authority during grant resolution.
        std::lock_guard lock(authority_mutex_);
        grants = resolve_grants(context_.authority, command, call.message.window_label,
                                call.message.webview_label, call.origin);
        own_manifest_present = context_.authority.own_manifest_present;
    }

    const bool platform = command.size() >= kPluginPrefix.size() && command.starts_with(kPluginPrefix);
    // Example: an application command such as "save" from a local page, when the application has
    // no manifest of its own, skips the ACL. The same command from a remote URL needs grants.
    const bool unchecked_own = !platform && call.origin.kind == RequestOrigin::Kind::Local && !own_manifest_present;
    // The channel-fetch command is never checked, and grants are attached to the call only when a
    // check was made.
    if (!unchecked_own && command != kChannelFetchCommand) {
        if (!grants) {
            call.resolver.reject(not_allowed(command));
            return;
        }
        call.grants = std::move(*grants);
    }
    try {
        // An exception from any handler is turned into a rejection that names the command.
        route(call, platform);
    } catch (const std::exception& error) {
        call.resolver.reject(fmt::format("command {} failed: {}", command, error.what()));
    }
}

void AppCore::route(Invoke& call, bool platform) {
    const std::string command = call.message.command;
    if (!platform) {
        // Only the application's handler receives non-platform commands. If it returns false
        // without answering, the page gets "not found".
        bool handled = invoke_handler_ && invoke_handler_(handle(), call);
        if (!handled && !call.resolver.answered()) call.resolver.reject(not_found(command));
        return;
    }
    // Example: "plugin:window|show" gives plugin_name "window" and plugin_command "show";
    // "plugin:window" has no bar and is rejected as not found.
    std::string_view rest = std::string_view(command).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        call.resolver.reject(not_found(command));
        return;
    }
    std::string_view plugin_name = rest.substr(0, bar);
    std::string_view plugin_command = rest.substr(bar + 1);
    // Built-ins are tried first, so a plug-in named "event" or "window" receives only the commands
    // the built-ins do not recognise.
    bool handled = invoke_builtin(plugin_name, plugin_command, call);
    if (!handled) {
        if (auto target = plugin(plugin_name)) handled = target->invoke(handle(), plugin_command, call);
    }
    if (!handled && !call.resolver.answered()) call.resolver.reject(not_found(command));
}

bool AppCore::invoke_builtin(std::string_view plugin_name, std::string_view command, Invoke& call) {
    // The channel fetch is matched on the full command, whatever plugin_name the split produced.
    if (call.message.command == kChannelFetchCommand) {
        auto id = command_arg<std::uint64_t>(call, "id");
        if (!id) {
            call.resolver.reject(id.error().message);
        } else if (auto messages = channels_.drain(*id)) {
            call.resolver.resolve(std::move(*messages));
        } else {
            call.resolver.reject(fmt::format("channel {} not found", *id));
        }
        return true;
    }
    if (plugin_name == "event") return invoke_event_command(command, call);
    if (plugin_name == "window") return invoke_window_command(command, call);
    return false;
}

bool AppCore::invoke_window_command(std::string_view command, Invoke& call) {
    // The target window is always the caller's own window, taken from the message.
    const Window window(shared_from_this(), call.message.window_label);
    support::Result<void> done;
    if (command == "start_dragging") {
        done = window.start_dragging();
    } else if (command == "show") {
        done = window.show();
    } else if (command == "hide") {
        done = window.hide();
    } else if (command == "close") {
        done = window.close();
    } else {
        return false;
    }
    if (done) {
        call.resolver.resolve(nullptr);
    } else {
        call.resolver.reject(done.error().message);
    }
    return true;
}

}  // namespace framework::detail
