// The same page on the framework with the GTK backend: local-page scheme
// with its policy, the command pipeline with its capability check, answers
// by script evaluation.

#include <cstdio>

#include "bench_page.hpp"
#include "bench_report.hpp"
#include "framework/app.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "framework/window.hpp"

namespace {

// Serves exactly the two keys the page needs; any other key gets nullopt.
class PageAssets final : public framework::AssetProvider {
public:
    std::optional<std::string> get(std::string_view key) const override {
        if (key == "/index.html") return bench::kPage;
        if (key == "/bench.js") return bench::kScript;
        return std::nullopt;
    }
    std::vector<std::string> keys() const override { return {"/bench.js", "/index.html"}; }
    std::vector<std::string> csp_digests(std::string_view) const override { return {}; }
};

// The three grants cover exactly the command names bench.js passes to __IPC__.invoke; insert's
// result is discarded.
framework::AppContext context() {
    framework::AppContext context;
    context.product_name = "bench";
    context.identifier = "org.example.bench";
    context.content_security_policy = bench::kPolicy;
    context.assets = std::make_shared<PageAssets>();
    context.authority.own_manifest_present = true;
    for (const char* command : {"ping", "loaded", "results"}) {
        (void)context.authority.table.insert(command,
                                             {framework::CommandGrant{framework::LocalGrant{}, {"main"}, {"main"}}});
    }
    return context;
}

}  // namespace

// start_ns is pinned first, so the backend's creation counts toward start-up when no driver set
// the time.
int main() {
    (void)bench::start_ns();
    auto backend = framework::gtk::create_backend();
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().message.c_str());
        return 1;
    }
    // Captured by reference in the handler: written on "loaded", read on "results".
    double startup_ms = 0;
    auto app = framework::Builder()
                   .worker_threads(2)
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       if (call.command() == "ping") {
                           // Echoes the page's "n" back, so the promise from __IPC__.invoke
                           // resolves to the number it sent.
                           call.resolver.resolve(call.args()["n"]);
                       } else if (call.command() == "loaded") {
                           startup_ms = static_cast<double>(bench::realtime_ns() - bench::start_ns()) / 1e6;
                           call.resolver.resolve(nullptr);
                       } else if (call.command() == "results") {
                           std::puts(bench::report("framework", startup_ms, call.args()).c_str());
                           call.resolver.resolve(nullptr);
                           // Exits only after resolving, so the page's last call is answered
                           // first.
                           handle.exit(0);
                       } else {
                           return false;
                       }
                       return true;
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       framework::WindowRecord record;
                       record.title = "bench";
                       auto built = framework::WindowBuilder(handle, record).build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(context(), *backend);
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().message.c_str());
        return 1;
    }
    // The exit code passed to handle.exit above becomes the process's result.
    return app->run();
}
