#include "lib/run.hpp"

#include <cstdio>
#include <utility>

#include "config/asset_table.hpp"
#include "config/context_thread.hpp"
#include "framework/process_end.hpp"
#include "lib/command_line.hpp"
#include "lib/desktop_platform.hpp"
#include "lib/dispatch.hpp"
#include "lib/setup.hpp"
#include "lib/window_event.hpp"
#include "os/process.hpp"
#include "os/temporary_folder.hpp"
#include "support/fatal.hpp"
#include "support/log.hpp"
#include "telemetry/init_telemetry.hpp"

namespace kestrelvane {

namespace {

[[noreturn]] void answer_and_exit(const CommandLineAnswer& answer) {
    std::fputs(answer.standard_output.c_str(), stdout);
    std::fputs(answer.standard_error.c_str(), stderr);
    // A help or version text that did not reach its reader is no success.
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    framework::end_process(written ? answer.exit_status : 1);
}

}  // namespace

framework::Builder shell_builder(PluginServices services) {
    framework::Builder builder;
    register_plugins(builder, std::move(services));
    builder.invoke_handler(invoke_handler)
        .setup([](const framework::AppHandle& app) { return setup(app); })
        .on_window_event([](const framework::Window& window, const framework::WindowEvent& event) {
            on_window_event(window, event);
        });
    return builder;
}

void run() {
    // Answered before anything starts, so a running instance never hears of it.
    if (auto answer = answer_command_line(os::process_arguments())) answer_and_exit(*answer);

    // Records issued before the log plug-in installs its logger wait for it.
    support::log::keep_until_installed();
    // Before telemetry, GTK or any thread: GLib reads TMPDIR once.
    if (auto replaced = os::replace_unusable_temporary_folder()) {
        support::log::warn(STARTUP_LOG_TARGET, "the temporary folder TMPDIR=\"" + replaced->value +
                                                   "\" cannot be used (" + replaced->reason +
                                                   "); using " + replaced->replacement + " for this run");
    }
    // A failure is logged and start-up goes on.
    telemetry::start_telemetry();

    framework::Builder builder = shell_builder(desktop_plugin_services());

    auto context = config::build_context_on_thread(config::AssetTable::embedded());
    if (!context) support::fatal_stop(context.error().message);

    int status = 0;
    {
        auto backend = desktop_backend();
        if (!backend) support::fatal_stop("error while running the application: " + backend.error().message);
        // A second start hands its arguments over and ends inside this build.
        auto app = builder.build(std::move(*context), std::move(*backend));
        if (!app) support::fatal_stop("error while running the application: " + app.error().message);
        status = app->run();
    }
    framework::end_process(status);
}

}  // namespace kestrelvane
