#pragma once

// The authority data model that decides, before every page command, whether
// the calling page may invoke it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.hpp"

namespace framework {

// ---- permission manifests ----------------------------------------------

struct PermissionGroup {
    std::string identifier;
    std::optional<std::string> description;
    // Member permission identifiers; may name another manifest's default
    // group as "<manifest>:default".
    std::vector<std::string> permissions;

    friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

struct CommandPermission {
    std::string permission_id;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::uint64_t> version;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
    std::optional<std::vector<std::string>> platforms;

    friend bool operator==(const CommandPermission&, const CommandPermission&) = default;
};

struct PermissionManifest {
    std::optional<PermissionGroup> default_group;
    std::map<std::string, CommandPermission> permissions;  // by identifier, bytewise
    std::map<std::string, PermissionGroup> groups;          // by identifier, bytewise
    std::optional<nlohmann::json> global_scope_schema;

    friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// ---- grants --------------------------------------------------------------

// A compiled URL pattern ("https://host/*" and the like). Copies share the
// compiled form.
class RemotePattern {
public:
    // Fails with a display text when the pattern does not compile.
    static support::Result<RemotePattern> compile(std::string text);

    const std::string& text() const { return text_; }
    // True when the pattern accepts the URL; an unparsable URL is never accepted.
    bool accepts(std::string_view url) const;

    class Compiled;

private:
    RemotePattern(std::string text, std::shared_ptr<const Compiled> compiled);

    std::string text_;
    std::shared_ptr<const Compiled> compiled_;
};

struct LocalGrant {
    friend bool operator==(const LocalGrant&, const LocalGrant&) = default;
};

using GrantOrigin = std::variant<LocalGrant, RemotePattern>;

struct CommandGrant {
    GrantOrigin origin;
    std::vector<std::string> window_patterns;   // globs over the window label, case-sensitive
    std::vector<std::string> webview_patterns;  // globs over the webview label, case-sensitive
};

// Command key -> non-empty list of grants, ordered by the bytes of the key.
class CapabilityTable {
public:
    using Map = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

    // Inserts (or replaces) the grants of a key; an empty list is refused.
    support::Result<void> insert(std::string key, std::vector<CommandGrant> grants);

    const std::vector<CommandGrant>* find(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Map::const_iterator begin() const { return entries_.begin(); }
    Map::const_iterator end() const { return entries_.end(); }

private:
    Map entries_;
};

struct ScopeValues {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

using ScopeMap = std::map<std::string, ScopeValues, std::less<>>;

struct CommandAuthority {
    std::map<std::string, PermissionManifest, std::less<>> manifests;
    CapabilityTable table;
    CapabilityTable denied_commands;
    ScopeMap command_scopes;
    ScopeMap global_scopes;
    bool own_manifest_present = false;
};

// Where a page command comes from: one of the local pages, or a page at a URL.
struct RequestOrigin {
    enum class Kind { Local, Remote };

    Kind kind = Kind::Local;
    std::string url;  // Remote only: the calling page's URL

    static RequestOrigin local() { return {Kind::Local, {}}; }
    static RequestOrigin remote(std::string url) { return {Kind::Remote, std::move(url)}; }
};

// Glob match with '*' (any run), '?' (one character) and '[...]' classes
// ('!' or '^' negates, ranges allowed); case-sensitive.
bool glob_matches(std::string_view pattern, std::string_view text);

// The grants of `key` that match, in table order; nothing when the key is
// absent, denied for this origin, or no grant matches.
std::optional<std::vector<CommandGrant>> resolve_grants(const CommandAuthority& authority,
                                                        std::string_view key,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        const RequestOrigin& origin);

}  // namespace framework
