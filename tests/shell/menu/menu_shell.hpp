/*
 * Builds a real application from the embedded asset table on a headless backend, with a fake
 * opener plugin and a capturing logger installed for the whole shell's life, and by default starts
 * it and drains the pending work. Tests drive it through app() and then inspect what it left
 * behind: backend operations, log lines, capture events recorded by listeners, and desktop events
 * parsed from scripts evaluated in the window "main". The public backend, opener and logger
 * members are declared before app_, so they already exist when the constructor body passes them to
 * the builder. The recorded events are guarded by a mutex because listener callbacks may arrive
 * from other threads.
 */
#pragma once

// The shell's real context on the headless backend for the window menu and
// the capture tray: a fake opener, every log record captured, and the
// capture events as the framework and the main page see them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/asset_table.hpp"
#include "config/context.hpp"
#include "framework/app.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/service_plugins.hpp"
#include "shell/window/capture_panel.hpp"
#include "shell/window/desktop_events.hpp"
#include "shell/window/main_window.hpp"
#include "support/json.hpp"
#include "support/log.hpp"

namespace menutest {

using namespace std::chrono_literals;
using Level = support::log::Level;

// Defaulted equality and the stream operator below let EXPECT_EQ compare whole vectors of events
// and print them readably on failure.
struct FrameworkEvent {
    std::string name;
    std::string payload;  // JSON text

    friend bool operator==(const FrameworkEvent&, const FrameworkEvent&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const FrameworkEvent& event) {
    return out << event.name << " " << event.payload;
}

class MenuShell {
public:
    using ContextChange = std::function<void(framework::AppContext&)>;

    // Built and started (setup done) unless `start` is false.
    explicit MenuShell(const ContextChange& change = {}, bool start = true) {
        // Installed before the build so that records from building and setup are captured too.
        support::log::install(logger);
        framework::AppContext context = kestrelvane::config::build_context(kestrelvane::config::AssetTable::embedded());
        // The change runs before the builder consumes the context, so tests can alter
        // configuration that setup depends on.
        if (change) change(context);
        // The opener plugin wraps the shared fake, so tests can inspect what the app asked it to
        // open.
        auto built = framework::Builder()
                         .arguments({"/usr/bin/kestrelvane_desktop"})
                         .worker_threads(2)
                         .plugin(std::make_shared<framework::OpenerPlugin>(opener))
                         .build(std::move(context), backend);
        // A constructor cannot return an error, so a failed build is reported and then the whole
        // test process is aborted.
        if (!built) {
            ADD_FAILURE() << built.error().message;
            std::abort();
        }
        app_.emplace(std::move(*built));
        // run_pending drains the work start() queued, so setup is finished before the constructor
        // returns.
        if (start) {
            app_->start();
            backend->run_pending();
        }
    }

    // The app is destroyed before the logger is uninstalled, so records written during teardown
    // still reach the capturing logger.
    ~MenuShell() {
        app_.reset();
        support::log::install(nullptr);
    }

    // Copying is deleted because listeners registered by listen_to_capture_events capture `this`.
    MenuShell(const MenuShell&) = delete;
    MenuShell& operator=(const MenuShell&) = delete;

    // app_ is always set once the constructor returns, since a failed build aborts.
    const framework::AppHandle& app() const { return app_->handle(); }
    framework::App& application() { return *app_; }

    // `main` on the hosted application.
    void open_main() { ASSERT_TRUE(kestrelvane::shell::window::build_main_window(app(), true).has_value()); }
    // A failed ASSERT in this void helper returns only from the helper; the calling test keeps
    // running.
    void open_panel() { ASSERT_TRUE(kestrelvane::shell::window::create_capture_panel(app()).has_value()); }

    // Records the capture events as native listeners receive them.
    void listen_to_capture_events() {
        // Registers one listener per capture event name. Calling this twice registers duplicates,
        // and each event is then recorded twice.
        for (auto name : kestrelvane::shell::window::CAPTURE_EVENTS) {
            app().listen_any(std::string(name), [this, name](const framework::Event& event) {
                std::lock_guard lock(mutex_);
                events_.push_back({std::string(name), event.payload});
            });
        }
    }

    // Returns a copy taken under the lock, so callers never read the vector while a listener
    // appends to it.
    std::vector<FrameworkEvent> framework_events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The desktop events `main` received, as {"name", "payload"} objects.
    std::vector<support::Json> desktop_events() const {
        // Returns nothing when no "main" window exists.
        std::vector<support::Json> found;
        auto main = backend->window("main");
        if (!main) return found;
        for (const auto& script : main->evaluated_scripts) {
            // The JSON taken is the text from the first `{"name":` up to, but not including, the
            // last ` }));`. Scripts that lack either marker, or have them out of order, are
            // skipped.
            auto begin = script.find("{\"name\":");
            if (begin == std::string::npos) continue;
            auto end = script.rfind(" }));");
            if (end == std::string::npos || end < begin) continue;
            // Parsing is done without exceptions, so text that does not parse becomes a discarded
            // value and is dropped.
            auto parsed = support::Json::parse(script.substr(begin, end - begin), nullptr, false);
            if (!parsed.is_discarded()) found.push_back(std::move(parsed));
        }
        return found;
    }

    std::vector<std::string> desktop_event_names() const {
        std::vector<std::string> names;
        for (const auto& event : desktop_events()) names.push_back(event.at("name").get<std::string>());
        return names;
    }

    // "name target" of every recorded operation of these names.
    std::vector<std::string> operations(std::initializer_list<std::string_view> names) const {
        // Results follow the backend's recording order, not the order of `names`.
        std::vector<std::string> found;
        for (const auto& op : backend->operations()) {
            for (auto name : names) {
                if (op.name == name) found.push_back(op.name + " " + op.target);
            }
        }
        return found;
    }

    // Both the level and the target must match exactly; only the message text is returned.
    std::vector<std::string> log(Level level, std::string_view target) const {
        std::vector<std::string> found;
        for (const auto& line : logger->lines()) {
            if (line.level == level && line.target == target) found.push_back(line.message);
        }
        return found;
    }

    // Delegates to the backend with a five-second default limit. The result tells whether `done`
    // became true within that limit.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return backend->run_until(done, limit);
    }

    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<framework::headless::FakeOpener> opener = std::make_shared<framework::headless::FakeOpener>();
    std::shared_ptr<framework::headless::CapturingLogger> logger =
        std::make_shared<framework::headless::CapturingLogger>();

private:
    // An optional because the App exists only once the builder succeeds inside the constructor
    // body.
    std::optional<framework::App> app_;
    mutable std::mutex mutex_;
    std::vector<FrameworkEvent> events_;
};

}  // namespace menutest
