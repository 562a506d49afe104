// The shell's start-up on the headless backend with fake system services: a
// start while another instance of the shell runs hands its command line over
// and ends with status 0 during the build. Becoming the first instance is a
// fault here: it says so and ends with status 3.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/asset_table.hpp"
#include "config/context_thread.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "lib/run.hpp"
#include "support/log.hpp"

int main(int argc, char** argv) {
    kestrelvane::PluginServices services;
    services.opener = std::make_shared<framework::headless::FakeOpener>();
    services.notifier = std::make_shared<framework::headless::FakeNotifier>();
    services.autostart = std::make_shared<framework::headless::FakeAutostart>();
    services.shortcuts = std::make_shared<framework::headless::FakeGlobalShortcuts>();
    services.updates = std::make_shared<framework::headless::FakeUpdateService>();
    services.make_logger = [](const framework::AppHandle&) -> support::Result<std::shared_ptr<support::log::Logger>> {
        return std::make_shared<framework::headless::CapturingLogger>();
    };
    auto builder = kestrelvane::shell_builder(std::move(services));
    builder.arguments(std::vector<std::string>(argv, argv + argc));

    auto context = kestrelvane::config::build_context_on_thread(kestrelvane::config::AssetTable::embedded());
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().message.c_str());
        return 2;
    }
    auto app = builder.build(std::move(*context), std::make_shared<framework::headless::HeadlessBackend>());
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
        return 2;
    }
    std::puts("became the first instance");
    return 3;
}
