// A headless app whose eight blocking tasks do TLS requests in loops that
// ignore the stop request, then end while they are at it, the way the desktop
// program ends. Arguments: the URL of an HTTPS peer on loopback, the PEM file
// of its CA, and a named pipe. Once every task has had an answer it prints
// "ready" and waits for one byte from the pipe: the test lets all its runs go
// at once, so that none spins while another is still starting. Then the
// tasks loop and the app ends; after its shutdown the log's Warn lines are
// printed and the process ends with the status of the app's run.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <stop_token>
#include <string>

#include "framework/app.hpp"
#include "framework/headless/fake_services.hpp"
#include "support/http_client.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"
#include "testing/headless_end.hpp"

namespace {

constexpr int kTasks = 8;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: tls_tasks_at_exit <https url> <ca file> <pipe>\n", stderr);
        return 2;
    }
    const std::string url = argv[1];
    support::http::ClientOptions options;
    options.https_only = true;
    options.ca_file = argv[2];
    auto transport = support::http::make_curl_transport(options);
    const int go = ::open(argv[3], O_RDONLY | O_CLOEXEC);
    if (!transport || go < 0) {
        std::fputs("no transport or no pipe\n", stderr);
        return 2;
    }
    std::shared_ptr<support::http::Transport> shared = std::move(*transport);
    auto log = std::make_shared<framework::headless::CapturingLogger>();
    support::log::install(log);

    auto answered = std::make_shared<std::atomic<int>>(0);
    auto released = std::make_shared<std::promise<void>>();
    std::shared_future<void> let_go = released->get_future().share();
    framework::Builder builder;
    builder.arguments({argv[0]}).setup([&](const framework::AppHandle& app) -> support::Result<void> {
        for (int i = 0; i < kTasks; ++i) {
            app.spawn_blocking("tls loop", [app, shared, url, answered, released, let_go, go] {
                // Deaf to the pool's stop request: the transfers never give up.
                support::StopScope deaf{std::stop_token{}};
                (void)shared->send({support::http::Method::Get, url, {}, {}});
                if (++*answered == kTasks) {
                    std::puts("ready");
                    std::fflush(stdout);
                    char byte = 0;
                    (void)!::read(go, &byte, 1);
                    released->set_value();
                    app.exit(0);
                }
                let_go.wait();
                while (true) (void)shared->send({support::http::Method::Get, url, {}, {}});
            });
        }
        return {};
    });
    testing_headless::run_and_end(builder, *log);
}
