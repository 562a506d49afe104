/*
 * Test support that builds a framework App on a HeadlessBackend from an in-memory context. The
 * context holds two window records, a content security policy, assets kept in a map and a command
 * authority granting the commands the tests use. Tests call build() (which aborts the test binary
 * if building fails), then started() (which also starts the app and runs pending loop work so the
 * setup hook has run), then open_window() to create a window from its record.
 */
#pragma once

// A small application on the headless backend for framework tests.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"

namespace fwtest {

using namespace std::chrono_literals;

// Asset provider over a map of key -> bytes.
class MapAssets final : public framework::AssetProvider {
public:
    MapAssets(std::map<std::string, std::string> files, std::vector<std::string> digests)
        : files_(std::move(files)), digests_(std::move(digests)) {}

    // Looks keys up as exact strings, so "/index.html" matches but "index.html" does not.
    std::optional<std::string> get(std::string_view key) const override {
        auto found = files_.find(std::string(key));
        if (found == files_.end()) return std::nullopt;
        return found->second;
    }
    // Keys come out in the map's sorted order.
    std::vector<std::string> keys() const override {
        std::vector<std::string> out;
        for (const auto& [key, body] : files_) out.push_back(key);
        return out;
    }
    // Every key ending in ".html" gets the same digest list, and all other assets get none.
    std::vector<std::string> csp_digests(std::string_view key) const override {
        return key.ends_with(".html") ? digests_ : std::vector<std::string>{};
    }

private:
    std::map<std::string, std::string> files_;
    std::vector<std::string> digests_;
};

inline framework::CommandGrant local_grant(std::vector<std::string> windows) {
    // A grant for local pages, limited to the listed window labels; the third member is left
    // empty.
    return framework::CommandGrant{framework::LocalGrant{}, std::move(windows), {}};
}

inline framework::CommandGrant remote_grant(const std::string& pattern, std::vector<std::string> windows) {
    // The pattern is compiled once, and a compile failure is reported with the pattern text.
    auto compiled = framework::RemotePattern::compile(pattern);
    EXPECT_TRUE(compiled.has_value()) << pattern;
    return framework::CommandGrant{*compiled, std::move(windows), {}};
}

inline constexpr const char* kRemoteOrigin = "https://app.example.test";

// Grants: "greet" to local pages in main and panel and to the remote origin
// in main; "secret" to local pages in main only; the platform commands the
// tests use to local pages in both windows.
inline framework::CommandAuthority test_authority() {
    framework::CommandAuthority authority;
    // Marked present so own commands are checked against the table even for local pages;
    // invoke_pipeline_test clears it to show local own commands skipping the check.
    authority.own_manifest_present = true;
    auto add = [&](std::string key, std::vector<framework::CommandGrant> grants) {
        // insert reports failure, for example on a key added twice, and each rejected key fails
        // the test.
        EXPECT_TRUE(authority.table.insert(std::move(key), std::move(grants)).has_value());
    };
    // The remote grant covers any path under the origin; the pipeline tests show that http,
    // another port or another host are refused, and that panel gets no remote grant.
    add("greet", {local_grant({"panel", "main"}), remote_grant(std::string(kRemoteOrigin) + "/*", {"main"})});
    add("secret", {local_grant({"main"})});
    add("slow", {local_grant({"main"})});
    add("forget", {local_grant({"main"})});
    add("forget_later", {local_grant({"main"})});
    add("unknown_to_handler", {local_grant({"main"})});
    // Platform commands are keyed as plugin:<name>|<command>. Each listed one is granted to local
    // pages in both windows, including commands no plugin implements.
    for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                            "plugin:window|show", "plugin:window|hide", "plugin:window|close",
                            "plugin:window|start_dragging", "plugin:app|version", "plugin:echo|say",
                            "plugin:echo|missing"}) {
        add(key, {local_grant({"panel", "main"})});
    }
    return authority;
}

inline framework::WindowRecord record(std::string label, std::string page = "index.html") {
    framework::WindowRecord r;
    r.label = std::move(label);
    r.url = framework::WindowPage::local(std::move(page));
    return r;
}

inline framework::AppContext test_context() {
    framework::AppContext context;
    context.product_name = "Test";
    context.identifier = "test.framework.fixture";
    // Both windows open local pages: main shows index.html and panel shows panel.html.
    context.window_records = {record("main"), record("panel", "panel.html")};
    context.content_security_policy = "default-src 'self'; script-src 'self'";
    // Asset keys start with "/", and the two digest strings apply to both html files.
    context.assets = std::make_shared<MapAssets>(
        std::map<std::string, std::string>{{"/index.html", "<h1>index</h1>"}, {"/app.js", "run()"},
                                           {"/panel.html", "<h1>panel</h1>"}},
        std::vector<std::string>{"'sha256-one'", "'sha256-two'"});
    context.authority = test_authority();
    return context;
}

// The local page URL of a window's first page.
inline std::string local_url(const std::string& page) { return "app://localhost/" + page; }

struct TestApp {
    std::shared_ptr<framework::headless::HeadlessBackend> backend;
    framework::App app;

    // Returns the app's handle by reference; it stays valid only while this TestApp lives.
    const framework::AppHandle& handle() const { return app.handle(); }
};

// Builds with the context and builder given; fails the test when it cannot.
inline TestApp build(framework::Builder builder, framework::AppContext context = test_context()) {
    // Shared so tests can still drive the loop and inspect windows after the app takes its own
    // reference.
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    // Two worker threads back spawn() and calls from off the loop; the argument list gives the app
    // a program path.
    auto built = builder.arguments({"/usr/bin/test-app"}).worker_threads(2).build(std::move(context), backend);
    if (!built) {
        // abort follows the failure because there is no app to return; the whole test binary
        // stops.
        ADD_FAILURE() << built.error().message;
        std::abort();
    }
    return TestApp{backend, std::move(*built)};
}

// Builds, starts and runs the ready step (setup hook).
inline TestApp started(framework::Builder builder, framework::AppContext context = test_context()) {
    TestApp test = build(std::move(builder), std::move(context));
    test.app.start();
    // Runs the work start() queued, including the setup hook, before the test continues.
    test.backend->run_pending();
    return test;
}

inline framework::Window open_window(const TestApp& test, const std::string& label) {
    // Finds the window record with this label in the app's context; build() then creates the
    // window on the backend.
    auto builder = framework::WindowBuilder::from_config(test.handle(), label);
    EXPECT_TRUE(builder.has_value());
    auto window = builder->build();
    EXPECT_TRUE(window.has_value()) << (window ? "" : window.error().message);
    return *window;
}

}  // namespace fwtest
