/*
 * App wraps a shared AppCore and exposes an AppHandle built from the same core. Builder collects
 * plug-ins, handlers and settings, moves them into the core, attaches the core to the backend and
 * initialises the plug-ins. run starts the core, drives the loop and tears down, in that order.
 * The destructor also calls teardown whenever the App still holds a core.
 */
#include "framework/app.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "framework/app_core.hpp"
#include "framework/backend.hpp"
#include "os/process.hpp"

namespace framework {

// Members are initialised in declaration order, so core_ copies the pointer before it is moved
// into the handle; both end up sharing the core.
App::App(std::shared_ptr<detail::AppCore> core) : core_(core), handle_(std::move(core)) {}

App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

App::~App() {
    // A moved-from App holds a null core_ and skips teardown.
    if (core_) core_->teardown();
}

int App::run(RunEventHandler on_event) {
    core_->start(std::move(on_event));
    int code = core_->run_loop();
    core_->teardown();
    return code;
}

void App::start(RunEventHandler on_event) { core_->start(std::move(on_event)); }

std::optional<int> App::exit_code() const { return core_->exit_code(); }

bool App::restart_requested() const { return core_->restart_requested(); }

Builder::Builder() = default;

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    window_event_handlers_.push_back(std::move(handler));
    return *this;
}

Builder& Builder::arguments(std::vector<std::string> args) {
    arguments_ = std::move(args);
    return *this;
}

Builder& Builder::worker_threads(std::size_t count) {
    worker_threads_ = count;
    return *this;
}

support::Result<App> Builder::build(AppContext context, std::shared_ptr<Backend> backend) {
    if (!backend) return support::fail("no backend");
    // The core must be created on the event-loop thread, so a build from any other thread is
    // refused before any settings are moved.
    if (!backend->is_loop_thread()) return support::fail("the app must be built on the event-loop thread");
    detail::CoreSettings settings;
    settings.plugins = std::move(plugins_);
    settings.invoke_handler = std::move(invoke_handler_);
    settings.setup = std::move(setup_);
    settings.window_event_handlers = std::move(window_event_handlers_);
    // Without explicit arguments, the process's own command line is used.
    settings.arguments = arguments_ ? std::move(*arguments_) : os::process_arguments();
    settings.worker_threads =
        worker_threads_ != 0 ? worker_threads_ : std::max<std::size_t>(2, std::thread::hardware_concurrency());
    auto core = std::make_shared<detail::AppCore>(std::move(context), backend, std::move(settings));
    // The backend receives only a raw pointer, so the core's lifetime rests on the shared owners
    // created next.
    backend->attach(core.get());
    App app(core);
    // On a plug-in failure, the local App is destroyed on return, and its destructor tears the
    // core down.
    if (auto initialized = core->initialize_plugins(); !initialized) {
        return std::unexpected(initialized.error());
    }
    return app;
}

}  // namespace framework
