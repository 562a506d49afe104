/*
 * Implements the command authority checks. The capability table stores grant lists by command key,
 * and glob_matches with match_class tests window and webview labels. resolve_grants first checks
 * the deny table by origin alone, then the allow table by origin and label. Only grants that pass
 * both tests are returned.
 */
#include "framework/acl.hpp"

#include <utility>

namespace framework {

support::Result<void> CapabilityTable::insert(std::string key, std::vector<CommandGrant> grants) {
    // Refusing an empty list keeps the rule that a present key has at least one grant.
    if (grants.empty()) {
        return support::fail("capability key " + key + " has no grant");
    }
    entries_.insert_or_assign(std::move(key), std::move(grants));
    return {};
}

const std::vector<CommandGrant>* CapabilityTable::find(std::string_view key) const {
    // The transparent std::less<> lets the string_view be looked up without building a
    // std::string.
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

namespace {

// Matches one bracket class starting after '['; advances `p` past ']'.
// Nothing when the class is not closed (then '[' is literal).
std::optional<bool> match_class(std::string_view pattern, std::size_t& p, char c) {
    // Worked example: for pattern "[a-c]x", p=1 and c='b', the range a..c matches, i stops at ']'
    // (index 4), and p becomes 5, pointing at 'x'.
    std::size_t i = p;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    // The first character counts as a member even if it is ']', so "[]a]" matches ']' or 'a'.
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        char low = pattern[i];
        char high = low;
        // A '-' right before ']' is literal, so "[a-]" matches 'a' or '-'.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 2;
        }
        if (low <= c && c <= high) matched = true;
        ++i;
    }
    // Running off the end without a closing ']' returns nothing, and the caller then treats '[' as
    // a literal character.
    if (i >= pattern.size()) return std::nullopt;
    p = i + 1;
    return matched != negate;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // star_p and star_t remember the last '*'; on a mismatch the star absorbs one more text
    // character and matching resumes after it.
    std::size_t star_p = std::string_view::npos;
    std::size_t star_t = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            char pc = pattern[p];
            if (pc == '*') {
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++t;
                continue;
            }
            if (pc == '[') {
                std::size_t next = p + 1;
                // Only `next` is advanced, so a failed or unclosed class leaves p at '['.
                if (auto matched = match_class(pattern, next, text[t])) {
                    if (*matched) {
                        p = next;
                        ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        // Example: "a*c" against "abc". After 'a' the star records t=1, and 'c' fails on 'b'.
        // star_t then becomes 2, and 'c' matches.
        if (star_p == std::string_view::npos) return false;
        p = star_p;
        t = ++star_t;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars have been skipped, so the pattern must now be used up: "ab*" matches "ab",
    // but "ab?" does not.
    return p == pattern.size();
}

namespace {

bool origin_matches(const GrantOrigin& grant_origin, const RequestOrigin& request) {
    // A local grant ignores the URL; a remote grant needs both a remote request and a URL its
    // pattern accepts.
    if (std::holds_alternative<LocalGrant>(grant_origin)) {
        return request.kind == RequestOrigin::Kind::Local;
    }
    return request.kind == RequestOrigin::Kind::Remote &&
           std::get<RemotePattern>(grant_origin).accepts(request.url);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    for (const auto& pattern : patterns) {
        if (glob_matches(pattern, label)) return true;
    }
    return false;
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const RequestOrigin& origin) {
    // The origin must match, then either a webview label or a window label; an empty pattern list
    // matches nothing.
    return origin_matches(grant.origin, origin) &&
           (any_matches(grant.webview_patterns, webview_label) ||
            any_matches(grant.window_patterns, window_label));
}

}  // namespace

std::optional<std::vector<CommandGrant>> resolve_grants(const CommandAuthority& authority,
                                                        std::string_view key,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        const RequestOrigin& origin) {
    // Denial checks the origin only, not the labels. Any deny grant whose origin matches stops the
    // command, even when an allow grant would also match.
    if (const auto* denied = authority.denied_commands.find(key)) {
        for (const auto& grant : *denied) {
            if (origin_matches(grant.origin, origin)) return std::nullopt;
        }
    }
    const auto* grants = authority.table.find(key);
    if (grants == nullptr) return std::nullopt;
    std::vector<CommandGrant> matching;
    for (const auto& grant : *grants) {
        if (grant_matches(grant, window_label, webview_label, origin)) matching.push_back(grant);
    }
    // A key whose grants all fail to match is treated like an absent key.
    if (matching.empty()) return std::nullopt;
    return matching;
}

}  // namespace framework
