/*
 * Drives the application's lifecycle on the backend's event loop: plug-in initialisation, the
 * setup hook and the Ready event, running the loop with an optional relaunch, and every road to an
 * exit. Every ending goes through begin_ending, which records the exit code and tells the
 * plug-ins, and then end, which destroys the remaining windows, raises Exit and quits the loop.
 * The ended_, ending_ and deciding_ flags stop these steps from running twice and from re-entering
 * while the run-event handler decides. teardown drops every handler and detaches the backend;
 * after that, post refuses work.
 */
#include "framework/app_core.hpp"

#include <utility>

#include <fmt/format.h>

#include "support/fatal.hpp"
#include "support/log.hpp"

namespace framework::detail {

namespace {
constexpr std::string_view kLogTarget = "framework";
}

AppCore::AppCore(AppContext context, std::shared_ptr<Backend> backend, CoreSettings settings)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      plugins_(std::move(settings.plugins)),
      invoke_handler_(std::move(settings.invoke_handler)),
      setup_(std::move(settings.setup)),
      window_event_handlers_(std::move(settings.window_event_handlers)),
      arguments_(std::move(settings.arguments)),
      runtime_(settings.worker_threads) {}

AppCore::~AppCore() = default;

AppHandle AppCore::handle() { return AppHandle(shared_from_this()); }

support::Result<void> AppCore::initialize_plugins() {
    // A plug-in with no entry in plugin_settings gets this null JSON value; because it is static,
    // the reference handed to initialize stays valid.
    static const nlohmann::json kNoSettings;
    const AppHandle app = handle();
    for (const auto& plugin : plugins_) {
        auto settings = context_.plugin_settings.find(plugin->name());
        const nlohmann::json& given = settings == context_.plugin_settings.end() ? kNoSettings : settings->second;
        // Plug-ins initialise in registration order. The first failure stops the loop, so later
        // plug-ins are not initialised, and its message is returned with the plug-in's name.
        if (auto done = plugin->initialize(app, given); !done) {
            return support::fail(fmt::format("plug-in {} failed to initialise: {}", plugin->name(),
                                             done.error().message));
        }
    }
    return {};
}

void AppCore::start(RunEventHandler on_event) {
    run_handler_ = std::move(on_event);
    // Ready is posted rather than run now, so the setup hook and the Ready event run on the loop
    // thread once the backend's loop turns. The captured shared pointer keeps the core alive until
    // then.
    post([self = shared_from_this()] { self->ready(); });
}

void AppCore::ready() {
    // If an exit ended the application before this task ran, setup and Ready are both skipped.
    if (ended_) return;
    if (setup_) {
        auto done = setup_(handle());
        // A failing setup hook stops the process instead of returning; running_ is then never set.
        if (!done) support::fatal_stop(fmt::format("error while running the setup hook: {}", done.error().message));
    }
    // running_ is set only after setup, so an exit() made during setup is queued through
    // request_exit rather than decided in place.
    running_ = true;
    RunEvent event{RunEvent::Kind::Ready, std::nullopt};
    raise_run_event(event);
}

int AppCore::run_loop() {
    if (auto backend = backend_.load()) backend->run();
    // If the loop returned without any ending recording a code, the process code is 0.
    int code = exit_code().value_or(0);
    if (restart_requested_) {
        if (auto backend = backend_.load()) {
            // A failed relaunch is only logged; the exit code of the ended run is still returned.
            if (auto relaunched = backend->relaunch(arguments_); !relaunched) {
                support::log::error(kLogTarget, "restart failed: " + relaunched.error().message);
            }
        }
    }
    return code;
}

std::optional<int> AppCore::exit_code() const {
    std::lock_guard lock(exit_mutex_);
    return exit_code_;
}

void AppCore::raise_run_event(RunEvent& event) {
    // Without a run handler nothing observes the event, so an ExitRequested can never be
    // prevented.
    if (run_handler_) run_handler_(handle(), event);
}

bool AppCore::post(std::function<void()> task) {
    // After the end, or after teardown, tasks are refused; false means the task will never run.
    if (ended_) return false;
    auto backend = backend_.load();
    if (!backend) return false;
    backend->post(std::move(task));
    return true;
}

support::Error off_loop_error() { return {"not on the event-loop thread"}; }

bool AppCore::on_loop_thread() const {
    auto backend = backend_.load();
    return backend && backend->is_loop_thread();
}

void AppCore::exit(int code) {
    // On the running loop the end is decided here, so that no work is taken
    // from outside while the caller goes on (a flush, say); the windows go
    // once the loop is back. A request made inside the decision waits for it.
    if (on_loop_thread() && running_ && !deciding_) {
        // decide_exit raises ExitRequested synchronously. If the exit is not prevented, end() is
        // posted so the windows are destroyed only after the caller has returned to the loop.
        if (decide_exit(code)) post([self = shared_from_this()] { self->end(); });
        return;
    }
    // Off the loop thread, before Ready, or from inside an ExitRequested handler, the request is
    // queued and decided later by request_exit.
    post([self = shared_from_this(), code] { self->request_exit(code); });
}

void AppCore::restart() {
    post([self = shared_from_this()] {
        // run_loop reads this flag after the loop returns. finish skips ExitRequested, so a
        // restart cannot be prevented, and it always ends with code 0.
        self->restart_requested_ = true;
        self->finish(0);
    });
}

void AppCore::session_ending() { exit(0); }

void AppCore::request_exit(std::optional<int> code) {
    // Unlike the on-loop path of exit(), the end runs inside the current loop task.
    if (decide_exit(code)) end();
}

bool AppCore::decide_exit(std::optional<int> code) {
    if (ended_ || ending_) return false;
    RunEvent event{RunEvent::Kind::ExitRequested, code};
    deciding_ = true;
    raise_run_event(event);
    deciding_ = false;
    if (event.prevented) return false;
    // A request without a code, such as the one made when the last window is destroyed, ends with
    // 0.
    return begin_ending(code.value_or(0));
}

void AppCore::finish(int code) {
    if (begin_ending(code)) end();
}

bool AppCore::begin_ending(int code) {
    // The exchange lets only the first caller go on, even across threads; later calls keep the
    // code already recorded.
    if (ended_ || ending_.exchange(true)) return false;
    {
        std::lock_guard lock(exit_mutex_);
        exit_code_ = code;
    }
    for (const auto& plugin : plugins_) plugin->ending();
    return true;
}

void AppCore::end() {
    if (ended_) return;
    // A Destroyed report that empties the registry calls request_exit, which returns at once
    // because ending_ is already set.
    destroy_remaining_windows();
    RunEvent event{RunEvent::Kind::Exit, exit_code()};
    raise_run_event(event);
    // ended_ is set only after Exit is raised, so the Exit handler can still post work.
    ended_ = true;
    if (auto backend = backend_.load()) backend->quit();
}

// Every ending reports each window's destruction before the loop stops, so
// what the window-event handlers do then (a flush, say) is done on every road.
void AppCore::destroy_remaining_windows() {
    auto backend = backend_.load();
    if (!backend) return;
    // window_labels returns a copy taken under the lock, so destroy_window can lead back into
    // window_event, which locks windows_mutex_ itself.
    for (const auto& label : window_labels()) (void)backend->destroy_window(label);
}

void AppCore::teardown() {
    // The exchange makes a second call return at once.
    if (torn_down_.exchange(true)) return;
    ended_ = true;
    runtime_.shutdown();
    for (const auto& plugin : plugins_) plugin->shutdown();
    invoke_handler_ = nullptr;
    setup_ = nullptr;
    window_event_handlers_.clear();
    run_handler_ = nullptr;
    events_.clear();
    channels_.clear();
    {
        std::lock_guard lock(windows_mutex_);
        windows_.clear();
    }
    {
        std::lock_guard lock(menus_mutex_);
        menu_handlers_.clear();
        trays_.clear();
    }
    // Once the pointer is swapped to null, post, on_loop_thread and the window, tray and menu
    // checks all find no backend. The backend is also attached to a null host.
    if (auto backend = backend_.exchange(nullptr)) backend->attach(nullptr);
}

std::shared_ptr<Plugin> AppCore::plugin(std::string_view name) const {
    // Linear search by name. With duplicate names the first registered plug-in wins; an unknown
    // name gives null.
    for (const auto& candidate : plugins_) {
        if (candidate->name() == name) return candidate;
    }
    return nullptr;
}

}  // namespace framework::detail
