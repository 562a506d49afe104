// Every window label, kind of page and command through the framework's real
// check on the headless backend, against the table of what each page may
// invoke.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/asset_table.hpp"
#include "config/build_settings.hpp"
#include "config/context.hpp"
#include "config/own_permissions.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/local_pages.hpp"
#include "shell/config/core_default_keys.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::config {
namespace {

// Local covers the framework's local-page URLs, Hosted covers the app's own origin, and Foreign
// covers everything else, including near misses of the app origin.
enum class Page { Local, Hosted, Foreign };

struct PageUrl {
    std::string url;
    Page kind;
};

// Yields the hostname of APP_ORIGIN, or empty text when APP_ORIGIN does not parse.
std::string app_host() {
    auto origin = support::url::parse(APP_ORIGIN);
    return origin ? std::string(origin->hostname()) : std::string();
}

// Casts to unsigned char before toupper, because passing a negative char is undefined behaviour.
std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Local includes http and https forms and a port on the local host. Hosted includes the explicit
// default port 443 and an uppercased host, and both must still match. Foreign includes plain http,
// another port, a subdomain, the host used as a prefix of a longer name, an unrelated site and
// about:blank.
std::vector<PageUrl> page_urls() {
    const std::string origin(APP_ORIGIN);
    const std::string host = app_host();
    return {
        {framework::local_page_url("index.html"), Page::Local},
        {"http://" + std::string(framework::kLocalHost) + "/capture-panel.html", Page::Local},
        {"https://" + std::string(framework::kLocalHost) + ":8443/index.html", Page::Local},
        {origin + "/", Page::Hosted},
        {origin + "/chat?cid=0b6e4c9e-3f7a-4d2b-9a51-6c0d8e2f4a17", Page::Hosted},
        {origin + ":443/settings/sso#team", Page::Hosted},
        {"https://" + upper(host) + "/inbox", Page::Hosted},  // the parser folds the host
        {"http://" + host + "/", Page::Foreign},
        {"https://" + host + ":8443/", Page::Foreign},
        {"https://eu." + host + "/", Page::Foreign},
        {"https://" + host + ".example.net/", Page::Foreign},
        {"https://example.com/", Page::Foreign},
        {"about:blank", Page::Foreign},
    };
}

// Own commands that a local page in the capturePanel window may call in addition to the platform
// keys.
const std::set<std::string> kCapturePanelOwn = {"bridge_info", "capture_panel_stop", "hide_capture_panel",
                                                "retry_connect"};
// The fifteen own commands a hosted page in the main window may call. Hosted pages get no platform
// keys.
const std::set<std::string> kHostedOwn = {
    "autostart_get",       "autostart_set",     "bridge_info",         "desktop_signin_cancel",
    "desktop_signin_listen", "desktop_signin_wait", "hide_capture_panel", "issue_consent_token",
    "notify_user",         "offline_key_destroy", "offline_key_destroy_all", "offline_key_get",
    "show_capture_panel",  "start_system_capture", "submit_recent_meetings"};

// A local main page may call every own command except install_pending_update.
std::set<std::string> local_main_own() {
    std::set<std::string> own(OWN_COMMANDS.begin(), OWN_COMMANDS.end());
    own.erase("install_pending_update");
    return own;
}

// Labels are compared exactly, so "Main", "MAIN", "capturepanel" and "settings" are refused
// everywhere. Any Foreign page, and a hosted page in capturePanel, are refused for every command.
bool may_invoke(std::string_view label, Page page, const std::string& command) {
    // Static, so the granted key set and the main list are built once and reused across the whole
    // matrix.
    static const auto platform = test_data::granted_platform_keys();
    static const auto main_own = local_main_own();
    if (page == Page::Local && label == "main") return platform.contains(command) || main_own.contains(command);
    if (page == Page::Local && label == "capturePanel") {
        return platform.contains(command) || kCapturePanelOwn.contains(command);
    }
    if (page == Page::Hosted && label == "main") return kHostedOwn.contains(command);
    return false;
}

// Every own command and granted platform key, plus extras that no grant covers. The extras include
// commands outside the default groups, the plug-ins' own commands, case variants and malformed
// names, so the refusal path is exercised with near misses.
std::vector<std::string> commands() {
    std::vector<std::string> out(OWN_COMMANDS.begin(), OWN_COMMANDS.end());
    for (const auto& key : test_data::granted_platform_keys()) out.push_back(key);
    for (auto extra : {
             // outside the core default groups
             "plugin:app|exit", "plugin:app|default_window_icon", "plugin:app|set_app_theme",
             "plugin:window|set_size", "plugin:window|set_icon", "plugin:window|create",
             "plugin:webview|create_webview_window", "plugin:webview|print",
             // the plug-ins' own commands, and what their page scripts send
             "plugin:dialog|message", "plugin:dialog|confirm", "plugin:dialog|open",
             "plugin:notification|notify", "plugin:notification|request_permission",
             "plugin:opener|open_url", "plugin:log|log", "plugin:updater|check", "plugin:autostart|enable",
             "plugin:deep-link|get_current", "plugin:global-shortcut|register",
             // letter case and names of nothing
             "Bridge_info", "BRIDGE_INFO", "retry_Connect", "plugin:Window|show", "plugin:window|Show",
             "no_such_command", "", "plugin:", "plugin:window", "plugin:event|"}) {
        out.emplace_back(extra);
    }
    return out;
}

class AccessMatrix : public ::testing::Test {
protected:
    // Builds the real app on the headless backend with one worker thread and a handler that
    // records each command reaching it and answers "handled". run_pending then runs what start
    // queued on the backend before any invoke is made.
    void SetUp() override {
        backend_ = std::make_shared<framework::headless::HeadlessBackend>();
        framework::Builder builder;
        builder.worker_threads(1).invoke_handler([this](const framework::AppHandle&, framework::Invoke& call) {
            handled_.push_back(call.command());
            call.resolver.resolve("handled");
            return true;
        });
        auto built = builder.build(build_context(AssetTable::embedded()), backend_);
        ASSERT_TRUE(built) << built.error().message;
        app_.emplace(std::move(*built));
        app_->start();
        backend_->run_pending();
    }

    // The app is released before the backend it was built on.
    void TearDown() override {
        app_.reset();
        backend_.reset();
    }

    // Sends a page call with an empty object as arguments from the given URL and waits for the
    // answer. An empty optional means no answer came back.
    std::optional<framework::InvokeResponse> invoke(const std::string& label, const std::string& command,
                                                    const std::string& url) {
        return backend_->invoke(label, framework::headless::PageCall(command, nlohmann::json::object(), std::nullopt, url))
            .wait();
    }

    std::shared_ptr<framework::headless::HeadlessBackend> backend_;
    std::optional<framework::App> app_;
    std::vector<std::string> handled_;
};

TEST_F(AccessMatrix, EveryWindowPageAndCommand) {
    const std::vector<std::string> labels = {"main", "capturePanel", "Main", "capturepanel", "MAIN", "settings"};
    std::vector<std::string> expected_handled;
    std::size_t granted = 0;
    std::size_t refused = 0;
    for (const auto& label : labels) {
        for (const auto& page : page_urls()) {
            for (const auto& command : commands()) {
                SCOPED_TRACE(label + " " + page.url + " " + command);
                auto answer = invoke(label, command, page.url);
                ASSERT_TRUE(answer) << "no answer";
                const std::string refusal = "Command " + command + " not allowed by ACL";
                // Only the exact ACL error text counts as a refusal. Any other error, or a value,
                // counts as not refused.
                const bool was_refused = !answer->has_value() && answer->error() == refusal;
                if (may_invoke(label, page.kind, command)) {
                    ++granted;
                    EXPECT_FALSE(was_refused);
                    // Plugin commands are not routed to this handler, so only own commands are
                    // expected to be recorded and answered "handled".
                    if (!command.starts_with("plugin:")) {
                        expected_handled.push_back(command);
                        EXPECT_EQ(*answer, framework::InvokeResponse("handled"));
                    }
                } else {
                    ++refused;
                    EXPECT_TRUE(was_refused) << (answer->has_value() ? answer->value().dump() : answer->error());
                }
            }
        }
    }
    // A refused command never reaches the handler; a granted own one does, once.
    EXPECT_EQ(handled_, expected_handled);
    // main: 3 local pages x 113 and 4 hosted pages x 15; capturePanel: 3 local pages x 100.
    EXPECT_EQ(granted, 3u * 113u + 4u * 15u + 3u * 100u);
    // Only a lower bound is checked here; every refusal itself was checked against the exact ACL
    // text above.
    EXPECT_GT(refused, 0u);
}

// Checks both real window labels on every page URL: each call must get the exact ACL error, and
// none may reach the handler.
TEST_F(AccessMatrix, InstallPendingUpdateIsRefusedEverywhere) {
    for (const auto& label : {"main", "capturePanel"}) {
        for (const auto& page : page_urls()) {
            auto answer = invoke(label, "install_pending_update", page.url);
            ASSERT_TRUE(answer);
            EXPECT_EQ(*answer, framework::InvokeResponse(std::unexpected(
                                   std::string("Command install_pending_update not allowed by ACL"))));
        }
    }
    EXPECT_TRUE(handled_.empty());
}

}  // namespace
}  // namespace kestrelvane::config
