/*
 * Holds a fixed table of eighteen page commands. Each entry has a name, a run mode and a function
 * that decodes the arguments, calls into the shell and answers through a CommandCall.
 * dispatch_command finds the entry by name. Inline entries run at once against the caller's
 * invocation and services. Task and blocking entries first move the invocation and copy the
 * services into shared pointers that a lambda captures, and that lambda is handed to the runtime.
 * Each table function answers at most once: it either returns early with fail on a decoding error
 * or answers at the end, or it hands a copy of the resolver to a callback that answers later.
 */
#include "lib/dispatch.hpp"

#include <memory>
#include <utility>

#include "framework/async_runtime.hpp"
#include "framework/service_plugins.hpp"
#include "lib/dispatch_args.hpp"
#include "shell/bridge/bridge_info.hpp"
#include "shell/native/autostart_commands.hpp"
#include "shell/native/capture_panel_commands.hpp"
#include "shell/native/consent.hpp"
#include "shell/native/notify.hpp"
#include "shell/native/offline_keys.hpp"
#include "shell/native/recent_meetings.hpp"
#include "shell/signin/listener_slot.hpp"
#include "shell/signin/signin_wait.hpp"

namespace kestrelvane {
namespace {

namespace native = shell::native;
namespace signin = shell::signin;

// One invocation on its way through a command: the handle, the services and
// the one answer.
class CommandCall {
public:
    // Holds only references, so app, invoke and services must outlive run. For tasks, the shared
    // pointers captured by the task lambda ensure this.
    CommandCall(const framework::AppHandle& app, framework::Invoke& invoke, const CommandServices& services)
        : app_(app), invoke_(invoke), services_(services) {}

    const framework::AppHandle& app() const { return app_; }
    const framework::Invoke& invoke() const { return invoke_; }
    const CommandServices& services() const { return services_; }
    // Returned by reference; callbacks that answer later copy it, as in `resolver =
    // call.resolver()`, so they do not depend on this CommandCall.
    const framework::InvokeResolver& resolver() const { return invoke_.resolver; }

    void succeed(const support::Json& value) const { invoke_.resolver.resolve(value); }
    // An object whose members keep the order given.
    void succeed_ordered(framework::InvokeValue value) const { invoke_.resolver.resolve_ordered(std::move(value)); }
    // Only the error's message text reaches the page.
    void fail(const support::Error& error) const { invoke_.resolver.reject(error.message); }

    // null on success, the error text otherwise.
    void answer(const support::Result<void>& result) const {
        // A successful Result<void> answers JSON null.
        if (result) {
            succeed(nullptr);
        } else {
            fail(result.error());
        }
    }
    // For value results, *result is passed to succeed, so T must convert to support::Json.
    template <class T>
    void answer(const support::Result<T>& result) const {
        if (result) {
            succeed(*result);
        } else {
            fail(result.error());
        }
    }

private:
    const framework::AppHandle& app_;
    framework::Invoke& invoke_;
    const CommandServices& services_;
};

// Inline: at once, on the event loop. Task: on a worker of the runtime; must
// not block. Blocking: on a thread for blocking work.
enum class Runs { Inline, Task, Blocking };

// Names are string literals with static storage, so the views copied into SHELL_COMMANDS stay
// valid.
struct Command {
    std::string_view name;
    Runs runs;
    // Decodes the arguments in order, runs the body and answers.
    void (*run)(const CommandCall& call);
};

// Each command once, with its argument decoding beside it.
const std::array<Command, 18> kCommands = {{
    {"notify_user", Runs::Inline,
     [](const CommandCall& call) {
         // Arguments are decoded in order and the first failure answers: with no "title", the page
         // gets the title error and "body" is never read.
         auto title = string_argument(call.invoke(), "title");
         if (!title) return call.fail(title.error());
         auto body = string_argument(call.invoke(), "body");
         if (!body) return call.fail(body.error());
         call.answer(native::notify_user(call.app(), *title, *body));
     }},
    {"bridge_info", Runs::Inline,
     [](const CommandCall& call) {
         // succeed_ordered keeps the members in the order bridge_info_json builds them.
         const auto info = shell::bridge::bridge_info_record(call.app().context().package.version,
                                                             call.services().bridge_policy());
         call.succeed_ordered(shell::bridge::bridge_info_json(info));
     }},
    {"retry_connect", Runs::Blocking,
     [](const CommandCall& call) {
         // Runs on a blocking thread. The page is answered only when retry_connect calls back with
         // whether it navigated.
         call.services().retry_connect(call.app(),
                                       [resolver = call.resolver()](bool navigated) { resolver.resolve(navigated); });
     }},
    {"autostart_get", Runs::Inline, [](const CommandCall& call) { call.answer(native::autostart_get(call.app())); }},
    {"autostart_set", Runs::Inline,
     [](const CommandCall& call) {
         auto enabled = bool_argument(call.invoke(), "enabled");
         if (!enabled) return call.fail(enabled.error());
         call.answer(native::autostart_set(call.app(), *enabled));
     }},
    {"offline_key_get", Runs::Inline,
     [](const CommandCall& call) {
         auto profile_id = string_argument(call.invoke(), "profileId");
         if (!profile_id) return call.fail(profile_id.error());
         // key_store and random_source are factories called once per invocation.
         auto store = call.services().key_store();
         auto random = call.services().random_source();
         call.answer(native::offline_key_get(*store, *random, *profile_id));
     }},
    {"offline_key_destroy", Runs::Inline,
     [](const CommandCall& call) {
         auto profile_id = string_argument(call.invoke(), "profileId");
         if (!profile_id) return call.fail(profile_id.error());
         auto store = call.services().key_store();
         call.answer(native::offline_key_destroy(*store, *profile_id));
     }},
    {"offline_key_destroy_all", Runs::Inline,
     [](const CommandCall& call) {
         auto store = call.services().key_store();
         call.answer(native::offline_key_destroy_all(*store));
     }},
    {"show_capture_panel", Runs::Inline,
     [](const CommandCall& call) { call.answer(native::show_capture_panel(call.app())); }},
    {"hide_capture_panel", Runs::Inline,
     [](const CommandCall& call) { call.answer(native::hide_capture_panel(call.app())); }},
    {"capture_panel_stop", Runs::Inline,
     [](const CommandCall& call) { call.answer(call.services().capture_panel_stop(call.app())); }},
    {"issue_consent_token", Runs::Inline,
     [](const CommandCall& call) {
         auto random = call.services().random_source();
         // The clock is passed as a function, so the consent code reads the time itself.
         call.answer(native::issue_consent_token(*call.services().consent, *random, call.services().clock));
     }},
    {"start_system_capture", Runs::Inline,
     [](const CommandCall& call) {
         auto token = string_argument(call.invoke(), "consentToken");
         if (!token) return call.fail(token.error());
         // The result is given to succeed directly, so once the token decodes this command always
         // resolves and never rejects.
         call.succeed(native::start_system_capture(*call.services().consent, call.services().clock, *token));
     }},
    {"submit_recent_meetings", Runs::Inline,
     [](const CommandCall& call) {
         auto entries = meetings_argument(call.invoke(), "entries");
         if (!entries) return call.fail(entries.error());
         // The decoded entries are moved in together with the tray-menu builder.
         call.answer(native::submit_recent_meetings(call.app(), *call.services().recent_meetings, std::move(*entries),
                                                    call.services().build_tray_menu));
     }},
    {"desktop_signin_listen", Runs::Inline,
     [](const CommandCall& call) { call.answer(signin::desktop_signin_listen(*call.services().signin)); }},
    {"desktop_signin_cancel", Runs::Inline,
     [](const CommandCall& call) {
         // Cancelling always answers null.
         signin::desktop_signin_cancel(*call.services().signin);
         call.succeed(nullptr);
     }},
    {"desktop_signin_wait", Runs::Task,
     [](const CommandCall& call) {
         auto url = string_argument(call.invoke(), "url");
         if (!url) return call.fail(url.error());
         auto state = string_argument(call.invoke(), "state");
         if (!state) return call.fail(state.error());
         const auto& services = call.services();
         // open_url holds its own copy of the app handle and looks up the opener plug-in only when
         // it is called; if the plug-in is not registered, it returns an error.
         signin::SigninEnvironment environment{
             .slots = services.signin,
             .app_origin = services.app_origin,
             .open_url = [app = call.app()](const std::string& target) -> support::Result<void> {
                 auto opener = app.plugin<framework::OpenerPlugin>();
                 if (!opener) return support::fail("the opener plug-in is not registered");
                 return opener->open_url(target);
             },
             .timings = services.signin_timings,
         };
         // Started on the runtime's executor so that this Task body returns quickly. The callback
         // answers later, with an ordered outcome object on success or the error message on
         // failure.
         signin::spawn_desktop_signin_wait(
             call.app().runtime().executor(), std::move(environment), std::move(*url), std::move(*state),
             [resolver = call.resolver()](support::Result<signin::SigninOutcome> outcome) {
                 if (outcome) {
                     resolver.resolve_ordered(signin::signin_outcome_json(*outcome));
                 } else {
                     resolver.reject(outcome.error().message);
                 }
             });
     }},
    {"install_pending_update", Runs::Blocking,
     [](const CommandCall& call) { call.answer(call.services().install_pending_update(call.app())); }},
}};

// A linear, exact, byte-for-byte scan over the eighteen entries; the table names are distinct, so
// at most one can match.
const Command* find_command(std::string_view name) {
    for (const auto& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace

// Built once from kCommands, which is defined earlier in this file and so is initialised first.
const std::array<std::string_view, 18> SHELL_COMMANDS = [] {
    std::array<std::string_view, 18> names{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
    return names;
}();

bool dispatch_command(const framework::AppHandle& app, framework::Invoke& invoke, const CommandServices& services) {
    const Command* command = find_command(invoke.command());
    if (!command) return false;
    // Inline commands run against the caller's own invocation, and true is returned after run
    // returns.
    if (command->runs == Runs::Inline) {
        command->run(CommandCall(app, invoke, services));
        return true;
    }
    // The task owns the invocation until it has answered; nothing waits for it.
    auto owned = std::make_shared<framework::Invoke>(std::move(invoke));
    // The services are copied so that the task does not depend on the lifetime of the caller's
    // object.
    auto own_services = std::make_shared<const CommandServices>(services);
    // The lambda captures its own copy of context before the original is moved into spawn, so the
    // log line and the task name both keep the text.
    std::string context = "command " + std::string(command->name);
    auto task = [app, owned, own_services, run = command->run, context] {
        // Catching every exception means a throwing command still settles the page's call, with a
        // rejection.
        try {
            run(CommandCall(app, *owned, *own_services));
        } catch (...) {
            // Logged here, before the page's call settles with the exception's text.
            framework::log_escaped_exception(context, std::current_exception());
            owned->resolver.reject(framework::exception_text(std::current_exception()));
        }
    };
    // Blocking commands go to spawn_blocking and Task commands go to spawn.
    if (command->runs == Runs::Blocking) {
        app.spawn_blocking(std::move(context), std::move(task));
    } else {
        app.spawn(std::move(context), std::move(task));
    }
    return true;
}

// Every invocation shares the single process-wide set of services, including its signin slots.
bool invoke_handler(const framework::AppHandle& app, framework::Invoke& invoke) {
    return dispatch_command(app, invoke, system_command_services());
}

}  // namespace kestrelvane
