// Runs a headless app with the single-instance and deep-link plug-ins.
// The first start prints "ready" once it listens, then one line per event:
//   deep-link <payload>
//   second-start <{"args": [...], "cwd": "..."}>
// and ends with status 0 after the first hand-over. A later start hands its
// command line over and ends with status 0 without printing anything.

#include <cstdio>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/deep_link_plugin.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/single_instance_plugin.hpp"
#include "os/process.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    framework::AppContext context;
    context.identifier = "test.single-instance.probe";
    context.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {"probe"}}}}};

    framework::Builder builder;
    builder.arguments(args)
        .plugin(std::make_shared<framework::SingleInstancePlugin>(
            [](const framework::AppHandle& app, const std::vector<std::string>& arguments, const std::string& cwd) {
                std::cout << "second-start " << nlohmann::json{{"args", arguments}, {"cwd", cwd}}.dump() << std::endl;
                app.exit(0);
            }))
        .plugin(std::make_shared<framework::DeepLinkPlugin>())
        .setup([](const framework::AppHandle& app) -> support::Result<void> {
            app.listen_any(std::string(framework::kDeepLinkEvent),
                           [](const framework::Event& event) { std::cout << "deep-link " << event.payload << std::endl; });
            std::cout << "ready" << std::endl;
            return {};
        });
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    auto app = builder.build(std::move(context), backend);
    if (!app) {
        std::cerr << "build failed: " << app.error().message << std::endl;
        return 2;
    }
    return app->run();
}
