// The network guard's compiled rule list is kept in the user's cache folder
// under the digest of its rules: the first start compiles and stores it and
// clears lists of other rules, later starts load it unchanged, and a list
// that cannot be read is compiled again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/guard_store.hpp"
#include "framework/gtk/network_guard.hpp"
#include "framework/gtk/web_context.hpp"
#include "harness/e2e.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using framework::gtk::WebContext;

constexpr const char* kIdentifier = "org.example.guard-cache";

// Runs the loop until `done`; fails the test after the bound.
bool run_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// A fresh context's guard, once ready; nullptr when it failed.
std::unique_ptr<WebContext> ready_context(bool& compiled_ok) {
    auto web = WebContext::create([](std::string_view) { return std::nullopt; }, false);
    EXPECT_TRUE(web.has_value());
    if (!web) return nullptr;
    (*web)->prepare_guard(kIdentifier);
    std::optional<bool> ready;
    (*web)->when_ready([&](WebKitUserContentFilter* guard) { ready = guard != nullptr; });
    EXPECT_TRUE(run_until([&] { return ready.has_value(); })) << "the guard never became ready";
    compiled_ok = ready.value_or(false);
    return std::move(*web);
}

std::set<std::string> stored_identifiers(const fs::path& folder) {
    auto store = framework::gtk::ObjectRef<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(folder.c_str()));
    std::optional<std::set<std::string>> found;
    webkit_user_content_filter_store_fetch_identifiers(
        store.get(), nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
            auto& out = *static_cast<std::optional<std::set<std::string>>*>(data);
            gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
            out.emplace();
            for (gchar** id = ids; id && *id; ++id) out->insert(*id);
            g_strfreev(ids);
        },
        &found);
    EXPECT_TRUE(run_until([&] { return found.has_value(); }));
    return found.value_or(std::set<std::string>{});
}

void save_list(const fs::path& folder, const std::string& identifier) {
    auto store = framework::gtk::ObjectRef<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(folder.c_str()));
    const std::string rules = R"([{"trigger":{"url-filter":"^https://old\\.example/"},"action":{"type":"block"}}])";
    framework::gtk::GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
    bool saved = false;
    webkit_user_content_filter_store_save(
        store.get(), identifier.c_str(), source.get(), nullptr,
        [](GObject* store, GAsyncResult* result, void* data) {
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
            if (filter) webkit_user_content_filter_unref(filter);
            *static_cast<bool*>(data) = true;
        },
        &saved);
    ASSERT_TRUE(run_until([&] { return saved; }));
}

// The one file of the folder that holds `identifier`.
std::optional<fs::path> list_file(const fs::path& folder, const std::string& identifier) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(identifier) != std::string::npos) return entry.path();
    }
    return std::nullopt;
}

TEST(E2eGuardCache, CompiledOnceKeptUnderTheRulesDigestAndRecompiledWhenUnreadable) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    testing_tls::TempDir cache;
    // Read by GLib on first use, which is below.
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1), 0);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const fs::path folder = cache.path() / kIdentifier / "content-filters";
    const std::string current = framework::gtk::guard_identifier(framework::gtk::network_guard_rules()).value();
    EXPECT_EQ(current.size(), std::string("local-host-guard-").size() + 64);

    // What an earlier version left: its own guard, and a list of someone else.
    fs::create_directories(folder);
    save_list(folder, "local-host-guard-0123456789abcdef");
    save_list(folder, "other-list");

    bool ok = false;
    auto first = ready_context(ok);
    ASSERT_TRUE(ok);
    std::set<std::string> expected{current, "other-list"};
    ASSERT_TRUE(run_until([&] { return stored_identifiers(folder) == expected; }))
        << "the earlier guard was not cleared: " << testing::PrintToString(stored_identifiers(folder));
    auto file = list_file(folder, current);
    ASSERT_TRUE(file.has_value());
    const auto compiled_at = fs::last_write_time(*file);
    first.reset();

    // A later start loads what is there.
    auto second = ready_context(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fs::last_write_time(*file), compiled_at) << "compiled again although it was kept";
    second.reset();

    // A damaged list is compiled again and stored anew.
    std::ofstream(*file, std::ios::trunc) << "not a compiled rule list";
    auto third = ready_context(ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(fs::file_size(*file), std::string("not a compiled rule list").size());
    third.reset();
}

}  // namespace
