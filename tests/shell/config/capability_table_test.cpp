/*
 * Builds the capability table once from APP_ORIGIN and checks its keys and grants. There are 96
 * platform keys, each granted only to local pages in both windows, and 17 own keys with their
 * grants in a fixed order, for 113 keys in all. install_pending_update has no key, and the 15
 * remote grants all use one pattern. The last test builds the authority from the own manifest plus
 * the platform manifests over the same table and checks that it denies nothing and holds no
 * scopes.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "config/build_settings.hpp"
#include "config/capability_table.hpp"
#include "config/own_permissions.hpp"
#include "config/platform_manifests.hpp"
#include "shell/config/core_default_keys.hpp"

namespace kestrelvane::config {
namespace {

// Built on first call and kept for the process. A failed build throws, which fails whichever test
// asks first.
const framework::CapabilityTable& table() {
    static const framework::CapabilityTable built = [] {
        auto made = build_capability_table(APP_ORIGIN);
        if (!made) throw std::runtime_error(made.error().message);
        return std::move(*made);
    }();
    return built;
}

// Renders a grant as "Local[" or "Remote[" followed by its window patterns joined by commas. For
// example, a local grant for capturePanel and main gives "Local[capturePanel,main]".
std::string describe(const framework::CommandGrant& grant) {
    std::string text = std::holds_alternative<framework::LocalGrant>(grant.origin) ? "Local[" : "Remote[";
    for (std::size_t i = 0; i < grant.window_patterns.size(); ++i) {
        text += (i ? "," : "") + grant.window_patterns[i];
    }
    return text + "]";
}

std::vector<std::string> describe(const std::vector<framework::CommandGrant>& grants) {
    std::vector<std::string> out;
    for (const auto& grant : grants) out.push_back(describe(grant));
    return out;
}

TEST(CapabilityTable, PlatformKeysAreTheCoreDefaultGroupsAndFourWindowCommands) {
    std::set<std::string> expected = test_data::core_default_keys();
    // 92 core default keys plus these four window commands gives 96. insert() returning false
    // would mean one of the four was already a default key.
    EXPECT_EQ(expected.size(), 92u);
    for (auto extra : {"plugin:window|close", "plugin:window|hide", "plugin:window|show",
                       "plugin:window|start_dragging"}) {
        EXPECT_TRUE(expected.insert(extra).second) << extra;
    }
    EXPECT_EQ(expected, test_data::granted_platform_keys());
    std::set<std::string> platform;
    for (const auto& [key, grants] : table()) {
        if (key.starts_with("plugin:")) platform.insert(key);
    }
    EXPECT_EQ(platform, expected);
    EXPECT_EQ(platform.size(), 96u);
}

TEST(CapabilityTable, PlatformKeysAreGrantedToLocalPagesInBothWindows) {
    for (const auto& [key, grants] : table()) {
        if (!key.starts_with("plugin:")) continue;
        // Each platform key has exactly one grant: local pages, with window patterns capturePanel
        // then main in that order.
        EXPECT_EQ(describe(grants), std::vector<std::string>{"Local[capturePanel,main]"}) << key;
    }
}

TEST(CapabilityTable, OwnKeysHaveTheirGrantsInOrder) {
    const std::string local_both = "Local[capturePanel,main]";
    const std::string local_main = "Local[main]";
    const std::string remote_main = "Remote[main]";
    const std::vector<std::string> main_both = {local_main, remote_main};
    // Grants are compared in order. bridge_info and hide_capture_panel hold three grants each,
    // while capture_panel_stop and retry_connect are local-only.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"autostart_get", main_both},
        {"autostart_set", main_both},
        {"bridge_info", {local_both, local_main, remote_main}},
        {"capture_panel_stop", {local_both}},
        {"desktop_signin_cancel", main_both},
        {"desktop_signin_listen", main_both},
        {"desktop_signin_wait", main_both},
        {"hide_capture_panel", {local_both, local_main, remote_main}},
        {"issue_consent_token", main_both},
        {"notify_user", main_both},
        {"offline_key_destroy", main_both},
        {"offline_key_destroy_all", main_both},
        {"offline_key_get", main_both},
        {"retry_connect", {local_both}},
        {"show_capture_panel", main_both},
        {"start_system_capture", main_both},
        {"submit_recent_meetings", main_both},
    };
    std::map<std::string, std::vector<std::string>> own;
    for (const auto& [key, grants] : table()) {
        if (!key.starts_with("plugin:")) own.emplace(key, describe(grants));
    }
    EXPECT_EQ(own, expected);
    // 96 platform keys plus these 17 own keys gives 113.
    EXPECT_EQ(table().size(), 113u);
}

TEST(CapabilityTable, InstallPendingUpdateHasNoKey) {
    // find() returns nullptr for a key the table lacks.
    EXPECT_EQ(table().find("install_pending_update"), nullptr);
    // Every other own command has one.
    for (auto command : OWN_COMMANDS) {
        if (command != "install_pending_update") {
            EXPECT_NE(table().find(command), nullptr) << command;
        }
    }
}

TEST(CapabilityTable, GrantsUseNoWebviewPatternsAndOneRemotePattern) {
    std::size_t remote = 0;
    for (const auto& [key, grants] : table()) {
        // Each key holds one to three grants, none of which limits webviews.
        EXPECT_GE(grants.size(), 1u) << key;
        EXPECT_LE(grants.size(), 3u) << key;
        for (const auto& grant : grants) {
            EXPECT_TRUE(grant.webview_patterns.empty()) << key;
            if (const auto* pattern = std::get_if<framework::RemotePattern>(&grant.origin)) {
                ++remote;
                // Each remote grant matches any path under the app origin.
                EXPECT_EQ(pattern->text(), std::string(APP_ORIGIN) + "/*");
            }
        }
    }
    // 13 own keys in main_both plus bridge_info and hide_capture_panel give 15 remote grants, the
    // same fifteen commands a hosted main page may call.
    EXPECT_EQ(remote, 15u);
    if (SETTINGS_ARE_SHIPPED_DEFAULTS) {
        EXPECT_EQ(std::string(APP_ORIGIN).size() + 2, 29u);
    }
}

TEST(CapabilityTable, AnOriginThatDoesNotCompileIsAnError) {
    // A string that is not an origin makes the build fail instead of yielding a table.
    EXPECT_FALSE(build_capability_table("not an origin"));
}

TEST(Authority, DeniesNothingAndHasNoScopes) {
    std::vector<NamedManifest> manifests;
    // The own manifest goes in first under its fixed name, followed by the platform manifests.
    manifests.emplace_back(std::string(OWN_MANIFEST_NAME), own_command_manifest());
    for (auto& manifest : platform_manifests()) manifests.push_back(std::move(manifest));
    const auto authority = build_authority(std::move(manifests), table());
    EXPECT_TRUE(authority.denied_commands.empty());
    EXPECT_TRUE(authority.command_scopes.empty());
    EXPECT_TRUE(authority.global_scopes.empty());
    EXPECT_TRUE(authority.own_manifest_present);
    EXPECT_EQ(authority.table.size(), 113u);
    // The authority keeps the same 113 keys and all 19 manifests it was given.
    EXPECT_EQ(authority.manifests.size(), 19u);
}

}  // namespace
}  // namespace kestrelvane::config
