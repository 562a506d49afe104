// A headless app whose eight blocking tasks do TLS requests in loops that
// ignore the stop request, then end while they are at it, the way the desktop
// program ends. Arguments: the URL of an HTTPS peer on loopback and the PEM
// file of its CA. Prints "ready" once every task has had an answer, then the
// log's Warn lines after the app has shut down; the process then ends with
// the status of the app's run.

#include <atomic>
#include <cstdio>
#include <memory>
#include <stop_token>
#include <string>

#include "framework/app.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/process_end.hpp"
#include "support/http_client.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"

namespace {

constexpr int kTasks = 8;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tls_tasks_at_exit <https url> <ca file>\n", stderr);
        return 2;
    }
    const std::string url = argv[1];
    support::http::ClientOptions options;
    options.https_only = true;
    options.ca_file = argv[2];
    auto transport = support::http::make_curl_transport(options);
    if (!transport) {
        std::fprintf(stderr, "no transport: %s\n", transport.error().message.c_str());
        return 2;
    }
    std::shared_ptr<support::http::Transport> shared = std::move(*transport);
    auto log = std::make_shared<framework::headless::CapturingLogger>();
    support::log::install(log);

    auto answered = std::make_shared<std::atomic<int>>(0);
    framework::Builder builder;
    builder.arguments({argv[0]}).setup([&](const framework::AppHandle& app) -> support::Result<void> {
        for (int i = 0; i < kTasks; ++i) {
            app.spawn_blocking("tls loop", [app, shared, url, answered] {
                // Deaf to the pool's stop request: the transfers never give up.
                support::StopScope deaf{std::stop_token{}};
                bool counted = false;
                while (true) {
                    (void)shared->send({support::http::Method::Get, url, {}, {}});
                    if (!counted && ++*answered == kTasks) {
                        std::puts("ready");
                        std::fflush(stdout);
                        app.exit(0);
                    }
                    counted = true;
                }
            });
        }
        return {};
    });
    auto app = builder.build({}, std::make_shared<framework::headless::HeadlessBackend>());
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
        return 2;
    }
    const int status = app->run();
    for (const auto& line : log->lines()) {
        if (line.level == support::log::Level::Warn) std::printf("%s\n", line.message.c_str());
    }
    framework::end_process(status);
}
