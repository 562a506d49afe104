#pragma once

// The application builder and the built application.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_context.hpp"
#include "framework/app_handle.hpp"
#include "framework/invoke.hpp"
#include "framework/plugin.hpp"
#include "framework/run_event.hpp"
#include "framework/window_event.hpp"
#include "support/error.hpp"

namespace framework {

class Backend;

// Runs once on the event-loop thread when the loop is ready; an error stops
// the process with a fatal message.
using SetupHook = std::function<support::Result<void>(const AppHandle& app)>;

class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    const AppHandle& handle() const { return handle_; }

    // Runs the event loop until it ends; returns the exit status.
    int run(RunEventHandler on_event = {});

    // For backends driven step by step (tests): schedules the ready step and
    // returns; the caller then drives the backend's loop.
    void start(RunEventHandler on_event = {});
    // The status the loop ended with, once it has ended.
    std::optional<int> exit_code() const;
    // True when the loop ended through restart().
    bool restart_requested() const;

private:
    friend class Builder;
    explicit App(std::shared_ptr<detail::AppCore> core);

    std::shared_ptr<detail::AppCore> core_;
    AppHandle handle_;
};

class Builder {
public:
    Builder();

    // Plug-ins are initialised in registration order when the app is built.
    Builder& plugin(std::shared_ptr<Plugin> plugin);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHandler handler);
    // The process's command line, program path first (default: this process's).
    Builder& arguments(std::vector<std::string> args);
    // Worker threads of the asynchronous runtime (default: hardware threads, at least 2).
    Builder& worker_threads(std::size_t count);

    // Creates the event loop on the calling thread and initialises the
    // plug-ins in order; the first failure is returned.
    support::Result<App> build(AppContext context, std::shared_ptr<Backend> backend);

private:
    std::vector<std::shared_ptr<Plugin>> plugins_;
    InvokeHandler invoke_handler_;
    SetupHook setup_;
    std::vector<WindowEventHandler> window_event_handlers_;
    std::optional<std::vector<std::string>> arguments_;
    std::size_t worker_threads_ = 0;
};

}  // namespace framework
