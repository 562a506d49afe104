#pragma once

// The naming rule shared by every permission manifest: for a command `c`,
// "allow-<kebab c>" allows exactly `c` and "deny-<kebab c>" denies exactly `c`.

#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/acl.hpp"

namespace kestrelvane::config {

// Every underscore replaced by a hyphen.
std::string kebab_case(std::string_view command);

framework::CommandPermission allow_permission(std::string_view suffix, std::string_view command);
framework::CommandPermission deny_permission(std::string_view suffix, std::string_view command);

// Inserts the permission under its identifier, replacing an earlier one.
void insert_permission(framework::PermissionManifest& manifest, framework::CommandPermission permission);

// Inserts the allow and deny permissions of each command.
void add_command_permissions(framework::PermissionManifest& manifest,
                             std::initializer_list<std::string_view> commands);

// The group "default" with the empty description and these members, in order.
framework::PermissionGroup default_group(std::initializer_list<std::string_view> members);

// A manifest by the naming rule alone, with its default group.
framework::PermissionManifest standard_manifest(std::initializer_list<std::string_view> commands,
                                                std::initializer_list<std::string_view> default_members);

}  // namespace kestrelvane::config
