// The bridge script in WebKitGTK: on the hosted origin (a loopback server
// standing in for it) and on a local page the frozen global is present and
// data-surface is set; on a foreign origin, and in a frame, neither is.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commands/bridge_page_script.hpp"
#include "commands/page_server.hpp"
#include "framework/app.hpp"
#include "framework/local_pages.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"
#include "shell/bridge/bridge_info.hpp"
#include "shell/bridge/bridge_script.hpp"

namespace {

// A version with both pre-release and build parts; expect_bridge checks that the page sees exactly
// this text as appVersion.
constexpr const char* kVersion = "24.0.2-rc.1+build.7";

// The removal script sits before the report script in the head, so it runs while the document is
// still loading. The frame loads /frame.html from the same server; that page carries no scripts,
// so the parent's report describes it.
std::string hosted_page() {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>hosted</title><script>") +
           e2e_commands::kRemoveSurfaceScript + "</script><script>" + e2e_commands::kBridgeReportScript +
           "</script></head><body><iframe id=\"inner\" src=\"/frame.html\"></iframe></body></html>";
}

// Used for the foreign origin: only the report script, with no removal script and no frame.
std::string plain_page(const char* title) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + title + "</title><script>" +
           e2e_commands::kBridgeReportScript + "</script></head><body>" + title + "</body></html>";
}

constexpr const char* kFramePage = "<!doctype html><html><head><title>frame</title></head><body>frame</body></html>";
// The scripts are separate same-origin files because the local context's policy "default-src
// 'self'" leaves no room for inline script.
constexpr const char* kLocalPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>local</title><script src="/remove.js"></script><script src="/report.js"></script></head>
<body>local</body></html>)";

// The title "bridge " + label is what find_window looks the window up by once it is built.
framework::WindowRecord record(std::string label, framework::WindowPage page) {
    framework::WindowRecord r;
    r.label = std::move(label);
    r.title = "bridge " + r.label;
    r.url = std::move(page);
    r.width = 480;
    r.height = 360;
    return r;
}

// Reports are keyed by window label; the handle is filled in setup so on_title can end the run.
struct Reports {
    std::map<std::string, nlohmann::json> by_window;
    std::optional<framework::AppHandle> app;
};

void on_title(GObject* view, GParamSpec*, gpointer data) {
    // `data` is a pair owned by the test's `slots` vector, which outlives the run.
    auto* slot = static_cast<std::pair<Reports*, std::string>*>(data);
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    // Titles without the "report:" prefix, such as each page's own <title>, are skipped.
    if (!title || std::string_view(title).rfind("report:", 0) != 0) return;
    Reports& reports = *slot->first;
    // substr(7) drops "report:". With no callback and exceptions off, malformed JSON gives a
    // discarded value instead of throwing inside the signal handler. A later report from the same
    // window overwrites the earlier one.
    reports.by_window[slot->second] = nlohmann::json::parse(std::string(title).substr(7), nullptr, false);
    // Ends the run once every page has reported.
    if (reports.by_window.size() == 3 && reports.app) reports.app->exit(0);
}

// Every value() fallback is the failing answer, so a missing key fails its check instead of
// passing by default.
void expect_bridge(const nlohmann::json& r, const std::string& where) {
    SCOPED_TRACE(where + ": " + r.dump());
    EXPECT_EQ(r.value("has", false), true);
    EXPECT_EQ(r.value("surface", ""), "desktop");
    EXPECT_EQ(r.value("writable", true), false);
    EXPECT_EQ(r.value("enumerable", true), false);
    EXPECT_EQ(r.value("configurable", true), false);
    // Object.keys lists the properties in the order they were created, so this also checks their
    // order.
    EXPECT_EQ(r["keys"], nlohmann::json::array({"bridgeVersion", "appVersion", "capabilities"}));
    EXPECT_EQ(r.value("bridgeVersion", 0), 1);
    EXPECT_EQ(r.value("appVersion", ""), kVersion);
    nlohmann::json capabilities = nlohmann::json::array();
    for (auto name : kestrelvane::shell::bridge::BRIDGE_CAPABILITIES) capabilities.push_back(std::string(name));
    EXPECT_EQ(r["capabilities"], capabilities);
    EXPECT_EQ(r.value("frozen", false), true);
    EXPECT_EQ(r.value("listed", true), false);
    // The sloppy-mode assignment in the page throws nothing, yet sameAfterAssign shows it had no
    // effect; only strict code reports the TypeError.
    EXPECT_EQ(r.value("assignStrict", ""), "TypeError");
    EXPECT_EQ(r.value("sameAfterAssign", false), true);
    EXPECT_EQ(r.value("deleted", true), false);
    EXPECT_EQ(r.value("sameAfterDelete", false), true);
    EXPECT_EQ(r.value("changeVersionStrict", ""), "TypeError");
    EXPECT_EQ(r.value("pushStrict", ""), "TypeError");
    EXPECT_EQ(r.value("appVersionAfter", ""), kVersion);
    // The push must not have grown the list, and this count holds only while BRIDGE_CAPABILITIES
    // has eleven names.
    EXPECT_EQ(r.value("capabilityCountAfter", 0), 11);
}

TEST(E2eBridgeScript, GlobalOnHostedAndLocalPagesOnlyInTheMainFrame) {
    // Bounds the whole run in case a page never reports and the app never exits.
    e2e::Watchdog watchdog(std::chrono::seconds(90));
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    e2e_commands::PageServer hosted({{"/page.html", hosted_page()}, {"/frame.html", kFramePage}});
    e2e_commands::PageServer foreign({{"/page.html", plain_page("foreign")}});
    // The script is made for the hosted server's origin only, and the same script goes into all
    // three windows, so the foreign window shows how it behaves elsewhere.
    const std::string script = kestrelvane::shell::bridge::bridge_init_script(hosted.origin(), kVersion);

    auto context = e2e::make_context({.files = {{"/index.html", kLocalPage},
                                                {"/remove.js", e2e_commands::kRemoveSurfaceScript},
                                                {"/report.js", e2e_commands::kBridgeReportScript}},
                                      .content_security_policy = "default-src 'self'"});
    Reports reports;
    // Each pair lives on the heap so its address stays fixed as the vector grows; the signal
    // handler keeps only that raw pointer.
    std::vector<std::unique_ptr<std::pair<Reports*, std::string>>> slots;
    const std::vector<framework::WindowRecord> windows = {
        record("hosted", framework::WindowPage::external(hosted.origin() + "/page.html")),
        record("main", framework::WindowPage::local("index.html")),
        record("foreign", framework::WindowPage::external(foreign.origin() + "/page.html")),
    };

    auto app = framework::Builder()
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       reports.app = handle;
                       for (const auto& window : windows) {
                           // Navigation is allowed everywhere, so nothing but the init script
                           // decides what each page gets.
                           auto built = framework::WindowBuilder(handle, window)
                                            .on_navigation([](const std::string&) { return true; })
                                            .initialization_script(script)
                                            .build();
                           if (!built) return std::unexpected(built.error());
                           auto* view = e2e::find_web_view(e2e::find_window(window.title));
                           if (!view) return support::fail("no web view for " + window.label);
                           slots.push_back(std::make_unique<std::pair<Reports*, std::string>>(&reports, window.label));
                           // Each web view reports under its own label through its own pair.
                           g_signal_connect(view, "notify::title", G_CALLBACK(on_title), slots.back().get());
                       }
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    // run returns once on_title has seen the third report and called exit(0).
    EXPECT_EQ(app->run(), 0);

    ASSERT_EQ(reports.by_window.size(), 3u);
    const auto& on_hosted = reports.by_window["hosted"];
    expect_bridge(on_hosted, "hosted origin");
    // Removed while loading, set again at the next ready-state change.
    EXPECT_EQ(on_hosted.value("readyStateAtRemoval", ""), "loading");
    ASSERT_TRUE(on_hosted.contains("frame")) << on_hosted.dump();
    EXPECT_EQ(on_hosted["frame"].value("has", true), false);
    // The frame has no data-surface attribute, so getAttribute returned null.
    EXPECT_TRUE(on_hosted["frame"]["surface"].is_null()) << on_hosted.dump();

    const auto& on_local = reports.by_window["main"];
    expect_bridge(on_local, "local page");
    EXPECT_EQ(on_local.value("readyStateAtRemoval", ""), "loading");

    const auto& on_foreign = reports.by_window["foreign"];
    SCOPED_TRACE(on_foreign.dump());
    // The foreign origin gets neither the global nor the attribute, although the same script was
    // injected.
    EXPECT_EQ(on_foreign.value("has", true), false);
    EXPECT_TRUE(on_foreign["surface"].is_null());
}

}  // namespace
