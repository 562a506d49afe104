/*
 * Checks the permission manifests the authority is built from: the own command manifest plus the
 * platform ones. all_manifests merges them into one map keyed by name and flags any name that
 * appears twice. The tests cover the set and order of names, the permission and default-group
 * counts of each manifest and their total, the allow/deny naming rule with its two exceptions, the
 * only scoped permission, and that every default-group member exists.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/capability_table.hpp"
#include "config/own_permissions.hpp"
#include "config/platform_manifests.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::config {
namespace {

// The own manifest goes in first, so a platform manifest that reuses its name is reported as a
// duplicate and the first entry is kept.
std::map<std::string, framework::PermissionManifest> all_manifests() {
    std::map<std::string, framework::PermissionManifest> out;
    out.emplace(std::string(OWN_MANIFEST_NAME), own_command_manifest());
    for (auto& [name, manifest] : platform_manifests()) {
        // emplace returns false in second when the name is already present.
        EXPECT_TRUE(out.emplace(name, std::move(manifest)).second) << "manifest twice: " << name;
    }
    return out;
}

TEST(Manifests, NineteenInKeyOrderWithTheOwnOneFirst) {
    auto authority = build_authority(
        [] {
            std::vector<NamedManifest> list = platform_manifests();
            // Appending the own manifest last shows that build_authority orders manifests by name,
            // not by the order it receives them in.
            list.emplace_back(std::string(OWN_MANIFEST_NAME), own_command_manifest());  // inserted last
            return list;
        }(),
        {});
    std::vector<std::string> names;
    for (const auto& [name, manifest] : authority.manifests) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"__app-acl__", "autostart", "core", "core:app", "core:event",
                                               "core:image", "core:menu", "core:path", "core:resources",
                                               "core:tray", "core:webview", "core:window", "deep-link", "dialog",
                                               "global-shortcut", "log", "notification", "opener", "updater"}));
    EXPECT_TRUE(authority.own_manifest_present);
}

TEST(Manifests, WithoutTheOwnManifestOwnCommandsAreNotChecked) {
    EXPECT_FALSE(build_authority(platform_manifests(), {}).own_manifest_present);
}

struct CountCase {
    std::string manifest;
    std::size_t permissions;
    std::size_t default_members;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.manifest; }

class ManifestCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ManifestCounts, HoldTheirPermissionsAndDefaultGroup) {
    const auto manifests = all_manifests();
    const auto& manifest = manifests.at(GetParam().manifest);
    EXPECT_EQ(manifest.permissions.size(), GetParam().permissions);
    // None of the manifests has extra groups or a global scope schema.
    EXPECT_TRUE(manifest.groups.empty());
    EXPECT_FALSE(manifest.global_scope_schema);
    // The own manifest has no default group, so the 0 in its row is never compared.
    if (GetParam().manifest == OWN_MANIFEST_NAME) {
        EXPECT_FALSE(manifest.default_group);
        return;
    }
    ASSERT_TRUE(manifest.default_group);
    EXPECT_EQ(manifest.default_group->identifier, "default");
    // The description is present but empty, which is not the same as absent.
    EXPECT_EQ(manifest.default_group->description, std::optional<std::string>(""));
    EXPECT_EQ(manifest.default_group->permissions.size(), GetParam().default_members);
}

// The permission counts add up to 451, the total checked by HoldFourHundredFiftyOnePermissions. A
// 0 in the last column, as for global-shortcut, means an empty default group.
INSTANTIATE_TEST_SUITE_P(All, ManifestCounts, ::testing::Values(
    CountCase{"__app-acl__", 36, 0}, CountCase{"core", 0, 9}, CountCase{"core:app", 32, 8},
    CountCase{"core:event", 8, 4}, CountCase{"core:image", 10, 5}, CountCase{"core:menu", 44, 22},
    CountCase{"core:path", 16, 8}, CountCase{"core:resources", 2, 1}, CountCase{"core:tray", 24, 12},
    CountCase{"core:webview", 36, 4}, CountCase{"core:window", 158, 28}, CountCase{"autostart", 6, 3},
    CountCase{"deep-link", 8, 1}, CountCase{"dialog", 10, 3}, CountCase{"global-shortcut", 10, 0},
    CountCase{"log", 2, 1}, CountCase{"notification", 34, 17}, CountCase{"opener", 7, 3},
    CountCase{"updater", 8, 4}),
    param_names::by<&CountCase::manifest>);

TEST(Manifests, HoldFourHundredFiftyOnePermissions) {
    std::size_t total = 0;
    for (const auto& [name, manifest] : all_manifests()) total += manifest.permissions.size();
    EXPECT_EQ(total, 451u);
}

std::string kebab(std::string text) {
    // Turns a command name into the form used in ids, for example "offline_key_destroy" into
    // "offline-key-destroy".
    for (auto& c : text) c = c == '_' ? '-' : c;
    return text;
}

// Outside the two named exceptions, "allow-X" allows and "deny-X" denies
// exactly the one command whose kebab form is X, and both exist.
TEST(Manifests, FollowTheNamingRule) {
    for (const auto& [name, manifest] : all_manifests()) {
        for (const auto& [id, permission] : manifest.permissions) {
            SCOPED_TRACE(name + " " + id);
            EXPECT_EQ(permission.permission_id, id);
            // No permission carries a version, a description or a platform list.
            EXPECT_FALSE(permission.version || permission.description || permission.platforms);
            // The dialog ids name the shared message command (see
            // DialogAskAndConfirmNameTheMessageCommand), and allow-default-urls has a scope
            // instead of commands, so both are exempt from the rule.
            if (name == "dialog" || (name == "opener" && id == "allow-default-urls")) continue;
            EXPECT_FALSE(permission.scope_allow || permission.scope_deny);
            const bool allow = id.starts_with("allow-");
            ASSERT_TRUE(allow || id.starts_with("deny-"));
            // An allow id must list its command only in commands_allowed, and a deny id only in
            // commands_denied.
            const auto& named = allow ? permission.commands_allowed : permission.commands_denied;
            const auto& other = allow ? permission.commands_denied : permission.commands_allowed;
            ASSERT_EQ(named.size(), 1u);
            EXPECT_TRUE(other.empty());
            // For example, commands_allowed {"offline_key_destroy"} must sit under the id
            // "allow-offline-key-destroy".
            EXPECT_EQ((allow ? "allow-" : "deny-") + kebab(named[0]), id);
            // The first hyphen ends the prefix: "allow-offline-key-destroy" gives the twin
            // "deny-offline-key-destroy".
            const std::string twin = (allow ? "deny-" : "allow-") + id.substr(id.find('-') + 1);
            EXPECT_TRUE(manifest.permissions.contains(twin)) << twin;
        }
    }
}

TEST(Manifests, OwnPermissionsNameOneCommandEach) {
    const auto manifest = own_command_manifest();
    ASSERT_EQ(manifest.permissions.size(), 36u);
    // Permissions are kept in a sorted map, so begin and rbegin are the alphabetically first and
    // last ids.
    EXPECT_EQ(manifest.permissions.begin()->first, "allow-autostart-get");
    EXPECT_EQ(manifest.permissions.rbegin()->first, "deny-submit-recent-meetings");
    EXPECT_EQ(manifest.permissions.at("allow-offline-key-destroy").commands_allowed,
              std::vector<std::string>{"offline_key_destroy"});
    // "destroy-all" is a separate permission naming a separate command, not a second command under
    // "destroy".
    EXPECT_EQ(manifest.permissions.at("allow-offline-key-destroy-all").commands_allowed,
              std::vector<std::string>{"offline_key_destroy_all"});
    EXPECT_EQ(manifest.permissions.at("deny-install-pending-update").commands_denied,
              std::vector<std::string>{"install_pending_update"});
}

TEST(Manifests, DialogAskAndConfirmNameTheMessageCommand) {
    const auto manifests = all_manifests();
    const auto& dialog = manifests.at("dialog");
    for (auto suffix : {"ask", "confirm", "message"}) {
        // Ask, confirm and message all map to the single "message" command, which is why dialog is
        // exempt from the naming rule.
        EXPECT_EQ(dialog.permissions.at(std::string("allow-") + suffix).commands_allowed,
                  std::vector<std::string>{"message"});
        EXPECT_EQ(dialog.permissions.at(std::string("deny-") + suffix).commands_denied,
                  std::vector<std::string>{"message"});
    }
    EXPECT_EQ(dialog.permissions.at("allow-open").commands_allowed, std::vector<std::string>{"open"});
    // The default group keeps its stored order, not alphabetical order.
    EXPECT_EQ(dialog.default_group->permissions,
              (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
}

TEST(Manifests, OnlyDefaultUrlsCarriesAScope) {
    std::vector<std::string> scoped;
    for (const auto& [name, manifest] : all_manifests()) {
        for (const auto& [id, permission] : manifest.permissions) {
            // Collects "manifest id" for each permission that has either scope.
            if (permission.scope_allow || permission.scope_deny) scoped.push_back(name + " " + id);
        }
    }
    EXPECT_EQ(scoped, std::vector<std::string>{"opener allow-default-urls"});
    const auto manifests = all_manifests();
    const auto& urls = manifests.at("opener").permissions.at("allow-default-urls");
    EXPECT_TRUE(urls.commands_allowed.empty() && urls.commands_denied.empty());
    ASSERT_TRUE(urls.scope_allow);
    // Dumping to JSON compares the URL patterns and their order exactly.
    EXPECT_EQ(nlohmann::json(*urls.scope_allow).dump(),
              R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
    EXPECT_FALSE(urls.scope_deny);
}

// Members are allow permissions of the same manifest, in their stored order;
// only `core` names other manifests' groups.
TEST(Manifests, DefaultGroupMembersExist) {
    const auto manifests = all_manifests();
    for (const auto& [name, manifest] : manifests) {
        if (!manifest.default_group) continue;
        for (const auto& member : manifest.default_group->permissions) {
            SCOPED_TRACE(name + " " + member);
            if (name == "core") {
                ASSERT_TRUE(member.ends_with(":default"));
                // 8 is the length of ":default", so "core:window:default" gives "core:window".
                const auto target = member.substr(0, member.size() - 8);
                ASSERT_TRUE(manifests.contains(target));
                EXPECT_TRUE(manifests.at(target).default_group);
            } else {
                EXPECT_TRUE(member.starts_with("allow-"));
                EXPECT_TRUE(manifest.permissions.contains(member));
            }
        }
    }
    // core lists the nine core sub-manifests' default groups in stored order.
    EXPECT_EQ(manifests.at("core").default_group->permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(manifests.at("core:window").default_group->permissions.front(), "allow-get-all-windows");
    EXPECT_EQ(manifests.at("core:window").default_group->permissions.back(), "allow-internal-toggle-maximize");
}

TEST(Manifests, WindowCommandsOutsideTheDefaultGroupStillHavePermissions) {
    const auto manifests = all_manifests();
    const auto& window = manifests.at("core:window");
    const auto& members = window.default_group->permissions;
    // These four window commands are outside the default group. granted_platform_keys adds their
    // keys separately, so their permissions must still exist.
    for (auto id : {"allow-close", "allow-hide", "allow-show", "allow-start-dragging"}) {
        EXPECT_TRUE(window.permissions.contains(id)) << id;
        EXPECT_EQ(std::find(members.begin(), members.end(), id), members.end()) << id;
    }
}

}  // namespace
}  // namespace kestrelvane::config
