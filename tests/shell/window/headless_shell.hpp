#pragma once

// The shell's real context on the headless backend, with a fake opener and
// the deep-link plug-in, and every log record captured.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/asset_table.hpp"
#include "config/build_settings.hpp"
#include "config/context.hpp"
#include "framework/app.hpp"
#include "framework/deep_link_plugin.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/service_plugins.hpp"
#include "support/log.hpp"

namespace shelltest {

using namespace std::chrono_literals;
using framework::headless::Operation;
using Level = support::log::Level;

inline const std::string kOrigin = std::string(kestrelvane::config::APP_ORIGIN);
inline const std::string kOriginRoot = kOrigin + "/";
inline constexpr const char* kWindowTarget = "kestrelvane_desktop_lib::shell::window";

struct ShellOptions {
    bool main_record = true;
    bool panel_record = true;
    std::vector<std::string> arguments = {"/usr/bin/kestrelvane_desktop"};
    framework::SetupHook setup = {};
    framework::WindowEventHandler window_event = {};
};

inline framework::AppContext shell_context(const ShellOptions& options) {
    framework::AppContext context = kestrelvane::config::build_context(kestrelvane::config::AssetTable::embedded());
    std::erase_if(context.window_records, [&](const framework::WindowRecord& record) {
        return (record.label == "main" && !options.main_record) ||
               (record.label == "capturePanel" && !options.panel_record);
    });
    return context;
}

class HeadlessShell {
public:
    explicit HeadlessShell(ShellOptions options = {}) {
        support::log::install(logger);
        framework::Builder builder;
        builder.arguments(options.arguments)
            .worker_threads(2)
            .plugin(std::make_shared<framework::OpenerPlugin>(opener))
            .plugin(std::make_shared<framework::DeepLinkPlugin>());
        if (options.setup) builder.setup(options.setup);
        if (options.window_event) builder.on_window_event(options.window_event);
        auto built = builder.build(shell_context(options), backend);
        if (!built) {
            ADD_FAILURE() << built.error().message;
            std::abort();
        }
        app_.emplace(std::move(*built));
        app_->start();
        backend->run_pending();
    }

    ~HeadlessShell() {
        app_.reset();
        support::log::install(nullptr);
    }

    HeadlessShell(const HeadlessShell&) = delete;
    HeadlessShell& operator=(const HeadlessShell&) = delete;

    const framework::AppHandle& app() const { return app_->handle(); }
    // The status the loop ended with, once it has ended.
    std::optional<int> exit_code() const { return app_->exit_code(); }

    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return backend->run_until(done, limit);
    }

    // Operations of that name, optionally on one target.
    std::vector<Operation> operations(std::string_view name, std::string_view target = {}) const {
        std::vector<Operation> found;
        for (auto& op : backend->operations()) {
            if (op.name == name && (target.empty() || op.target == target)) found.push_back(op);
        }
        return found;
    }

    // Messages logged at `level` under `target`.
    std::vector<std::string> log(Level level, std::string_view target = kWindowTarget) const {
        std::vector<std::string> found;
        for (const auto& line : logger->lines()) {
            if (line.level == level && line.target == target) found.push_back(line.message);
        }
        return found;
    }
    std::size_t log_count() const { return logger->lines().size(); }

    std::string url_of(std::string_view label) const {
        auto state = backend->window(label);
        return state ? state->url : std::string("<no window>");
    }

    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<framework::headless::FakeOpener> opener = std::make_shared<framework::headless::FakeOpener>();
    std::shared_ptr<framework::headless::CapturingLogger> logger =
        std::make_shared<framework::headless::CapturingLogger>();

private:
    std::optional<framework::App> app_;
};

}  // namespace shelltest
