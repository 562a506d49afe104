/*
 * Compiles a URL pattern constructor string into eight per-component matchers and tests parsed
 * Urls against them. split_constructor_string cuts the text at unescaped delimiters into protocol,
 * userinfo, host, port, path, search and hash texts. PatternBuilder::build fills in the missing
 * pieces, tokenizes each piece into literals and '*' wildcards, and canonicalises the literals. It
 * stores both a re-escaped text and a part list in components_. matches then runs match once per
 * component, which relies on components_ and its own value list both following PatternComponent
 * order.
 */
#include "support/url/url_pattern.hpp"

#include <optional>

#include "support/url/ascii.hpp"
#include "support/url/host.hpp"
#include "support/url/percent_encoding.hpp"

namespace support::url {
namespace {

constexpr std::string_view kUnsupported = "unsupported URL pattern syntax";

// The pieces of a constructor string; absent pieces stay nullopt.
struct PatternTexts {
    std::string_view protocol;
    std::optional<std::string_view> username;
    std::optional<std::string_view> password;
    std::string_view hostname;
    std::optional<std::string_view> port;
    std::optional<std::string_view> pathname;
    std::optional<std::string_view> search;
    std::optional<std::string_view> hash;
};

// First byte of `stops` at or after `from` that is not escaped by '\'. A '?' right after an
// unescaped '*' would be a modifier, which is not supported.
Result<std::size_t> find_unescaped(std::string_view text, std::size_t from, std::string_view stops) {
    // A '\' hides the byte after it from the stop set and clears the wildcard flag, so an escaped
    // star before '?' is not a modifier; a trailing '\' just ends the scan. Returns npos when no
    // stop byte occurs.
    bool after_wildcard = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
            after_wildcard = false;
            continue;
        }
        if (stops.find(c) != std::string_view::npos) {
            if (c == '?' && after_wildcard) return fail(std::string(kUnsupported));
            return i;
        }
        after_wildcard = c == '*';
    }
    return std::string_view::npos;
}

// Scans forward so that escapes are read left to right, and the last unescaped hit wins:
// "a@b@host" gives 3, and the username keeps its first '@'.
std::size_t rfind_unescaped(std::string_view text, char stop) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == stop) {
            found = i;
        }
    }
    return found;
}

std::string_view slice(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

Result<PatternTexts> split_constructor_string(std::string_view text) {
    PatternTexts out;
    // The scheme ends at the first unescaped ':' and must be followed by "//"; the || stops before
    // substr when no colon was found.
    const auto colon = find_unescaped(text, 0, ":");
    if (!colon) return std::unexpected(colon.error());
    if (*colon == std::string_view::npos || text.substr(*colon + 1, 2) != "//") {
        return fail("URL pattern needs a scheme and an authority");
    }
    out.protocol = text.substr(0, *colon);
    const std::size_t authority_begin = *colon + 3;
    const auto authority_end = find_unescaped(text, authority_begin, "/?#");
    if (!authority_end) return std::unexpected(authority_end.error());
    std::string_view authority = slice(text, authority_begin, *authority_end);

    // The last unescaped '@' ends the userinfo. A username is then always set, possibly empty,
    // while a password is set only when the userinfo has an unescaped ':'. Without an '@', both
    // stay absent.
    if (const std::size_t at = rfind_unescaped(authority, '@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const auto colon_in_userinfo = find_unescaped(userinfo, 0, ":");
        if (!colon_in_userinfo) return std::unexpected(colon_in_userinfo.error());
        out.username = slice(userinfo, 0, *colon_in_userinfo);
        if (*colon_in_userinfo != std::string_view::npos) out.password = userinfo.substr(*colon_in_userinfo + 1);
        authority.remove_prefix(at + 1);
    }
    std::size_t host_end = std::string_view::npos;
    // A bracketed host runs through the first ']'. host_end is npos when ']' is the last byte;
    // otherwise it points at the next byte, which must be ':'. For example, "[::1]:8080" gives
    // close 4, hostname "[::1]" and port "8080".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return fail("URL pattern has an unclosed IPv6 host");
        host_end = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
    } else {
        const auto port_colon = find_unescaped(authority, 0, ":");
        if (!port_colon) return std::unexpected(port_colon.error());
        host_end = *port_colon;
    }
    out.hostname = slice(authority, 0, host_end);
    if (host_end != std::string_view::npos) {
        if (authority[host_end] != ':') return fail("URL pattern has text after its IPv6 host");
        out.port = authority.substr(host_end + 1);
    }

    // The path is read only when the authority ended at '/'. Each later piece starts at the
    // delimiter that ended the one before, or is skipped once p is npos.
    std::size_t p = *authority_end;
    if (p != std::string_view::npos && text[p] == '/') {
        const auto end = find_unescaped(text, p, "?#");
        if (!end) return std::unexpected(end.error());
        out.pathname = slice(text, p, *end);
        p = *end;
    }
    if (p != std::string_view::npos && text[p] == '?') {
        const auto end = find_unescaped(text, p + 1, "#");
        if (!end) return std::unexpected(end.error());
        out.search = slice(text, p + 1, *end);
        p = *end;
    }
    if (p != std::string_view::npos && text[p] == '#') out.hash = text.substr(p + 1);
    return out;
}

struct Token {
    bool wildcard = false;
    std::string literal;
};

Result<std::vector<Token>> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    const auto literal = [&tokens](char c) {
        if (tokens.empty() || tokens.back().wildcard) tokens.push_back({});
        tokens.back().literal.push_back(c);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape makes the next byte literal, so a\*b*c yields the literal "a*b", a wildcard
        // and the literal "c"; adjacent literals merge into one token.
        if (c == '\\') {
            if (i + 1 == text.size()) return fail("URL pattern ends in an escape");
            literal(text[++i]);
        } else if (c == '*') {
            // A run of '*' collapses into one wildcard, so two wildcards are never adjacent.
            if (tokens.empty() || !tokens.back().wildcard) tokens.push_back({true, {}});
        } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '?') {
            return fail(std::string(kUnsupported));
        } else if (c == ':' && i + 1 < text.size() &&
                   (detail::is_ascii_alpha(text[i + 1]) || text[i + 1] == '_' || text[i + 1] == '$')) {
            return fail(std::string(kUnsupported));  // a named group
        } else {
            literal(c);
        }
    }
    return tokens;
}

}  // namespace

class PatternBuilder {
public:
    static Result<UrlPattern> build(const PatternTexts& texts);

private:
    using Canonicalize = Result<std::string> (*)(std::string_view literal, bool special);

    // Literals are canonicalised token by token and then re-escaped into text, so a '*' or '\' in
    // the canonical form is written back with a '\' before it. parts keeps the canonical bytes
    // unescaped for matching. An empty text yields no parts, which match only an empty value.
    static Result<UrlPattern::Compiled> component(std::string_view text, bool special, Canonicalize canonicalize) {
        auto tokens = tokenize(text);
        if (!tokens) return std::unexpected(tokens.error());
        UrlPattern::Compiled compiled;
        for (auto& token : *tokens) {
            if (token.wildcard) {
                compiled.parts.push_back({true, {}});
                compiled.text.push_back('*');
                continue;
            }
            auto canonical = canonicalize(token.literal, special);
            if (!canonical) return std::unexpected(canonical.error());
            for (char c : *canonical) {
                if (c == '*' || c == '\\') compiled.text.push_back('\\');
                compiled.text.push_back(c);
            }
            compiled.parts.push_back({false, std::move(*canonical)});
        }
        return compiled;
    }

    // Lower-cases the scheme and refuses anything other than letters, digits, '+', '-' and '.'.
    // special is unused because the protocol is compiled before it is known.
    static Result<std::string> protocol(std::string_view literal, bool) {
        std::string out;
        for (char c : literal) {
            if (!detail::is_ascii_alphanumeric(c) && c != '+' && c != '-' && c != '.') {
                return fail("invalid scheme in URL pattern");
            }
            out.push_back(detail::to_ascii_lower(c));
        }
        return out;
    }

    static Result<std::string> userinfo(std::string_view literal, bool) {
        std::string out;
        append_percent_encoded(out, literal, EncodeSet::Userinfo);
        return out;
    }

    // Reached only when the host text holds a wildcard, since tokenize merges adjacent literals.
    // Such hosts bypass parse_host, so non-ASCII text is refused; special hosts are lower-cased
    // and others are kept as written.
    static Result<std::string> host_part(std::string_view literal, bool special) {
        if (!detail::is_ascii(literal)) return fail("URL pattern host with a wildcard must be ASCII");
        std::string out;
        if (special) {
            detail::append_ascii_lower(out, literal);
        } else {
            out.assign(literal);
        }
        return out;
    }

    static Result<std::string> pathname(std::string_view literal, bool) {
        std::string out;
        append_percent_encoded(out, literal, EncodeSet::Path);
        return out;
    }

    static Result<std::string> search(std::string_view literal, bool special) {
        std::string out;
        append_percent_encoded(out, literal, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        return out;
    }

    static Result<std::string> hash(std::string_view literal, bool) {
        std::string out;
        append_percent_encoded(out, literal, EncodeSet::Fragment);
        return out;
    }

    static Result<UrlPattern::Compiled> hostname(std::string_view text, bool special) {
        auto tokens = tokenize(text);
        if (!tokens) return std::unexpected(tokens.error());
        // No tokens, or a single literal, means there is no wildcard, so parse_host canonicalises
        // the whole host and the result becomes a single literal part.
        if (tokens->empty() || (tokens->size() == 1 && !tokens->front().wildcard)) {
            // A plain host goes through the URL host parser: IDNA, IPv4 forms, IPv6 compression.
            auto host = parse_host(tokens->empty() ? std::string_view{} : tokens->front().literal, special);
            if (!host) return fail("invalid host in URL pattern: " + host.error().message);
            return UrlPattern::Compiled{host->text, {{false, host->text}}};
        }
        return component(text, special, &PatternBuilder::host_part);
    }

    static Result<UrlPattern::Compiled> port(std::string_view text, std::string_view scheme) {
        if (text == "*") return UrlPattern::Compiled{"*", {{true, {}}}};
        for (char c : text) {
            if (!detail::is_ascii_digit(c)) return fail("invalid port in URL pattern");
        }
        std::uint32_t value = 0;
        // The check after each digit stops overflow, and to_string drops leading zeros: "0080"
        // becomes "80".
        for (char c : text) {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 65535) return fail("invalid port in URL pattern");
        }
        std::string canonical(text.empty() ? "" : std::to_string(value));
        // The scheme's default port canonicalises to "", so with https, "443" becomes "". scheme
        // is empty for a wildcard protocol, so then no port is dropped. An empty text stays "", a
        // literal matched only by a URL whose port() is empty.
        if (!text.empty() && default_port(scheme) == value) canonical.clear();
        return UrlPattern::Compiled{canonical, {{false, canonical}}};
    }
};

Result<UrlPattern> PatternBuilder::build(const PatternTexts& t) {
    UrlPattern pattern;
    auto& c = pattern.components_;
    const auto slot = [&c](PatternComponent which) -> UrlPattern::Compiled& {
        return c[static_cast<std::size_t>(which)];
    };
    const auto wildcard_if_empty = [](std::optional<std::string_view> text) {
        return text && !text->empty() ? *text : std::string_view("*");
    };

    auto protocol_part = component(t.protocol, false, &PatternBuilder::protocol);
    if (!protocol_part) return std::unexpected(protocol_part.error());
    // special holds only when the protocol is a single literal naming a special scheme; a wildcard
    // protocol leaves scheme empty and compiles the other parts as non-special.
    const bool literal_protocol = protocol_part->parts.size() == 1 && !protocol_part->parts[0].wildcard;
    const std::string scheme = literal_protocol ? protocol_part->parts[0].literal : std::string();
    const bool special = literal_protocol && is_special_scheme(scheme);
    slot(PatternComponent::Protocol) = std::move(*protocol_part);

    std::string_view pathname_text = t.pathname.value_or("");
    if (pathname_text.empty() || pathname_text == "/") pathname_text = "*";

    struct Step {
        PatternComponent which;
        Result<UrlPattern::Compiled> compiled;
    };
    // Every component is compiled before any result is checked, and the loop then reports the
    // first failure in component order. The hostname is not completed, so an empty one goes to
    // parse_host.
    Step steps[] = {
        {PatternComponent::Username, component(wildcard_if_empty(t.username), special, &PatternBuilder::userinfo)},
        {PatternComponent::Password, component(wildcard_if_empty(t.password), special, &PatternBuilder::userinfo)},
        {PatternComponent::Hostname, hostname(t.hostname, special)},
        {PatternComponent::Port, port(t.port.value_or(""), scheme)},
        {PatternComponent::Pathname, component(pathname_text, special, &PatternBuilder::pathname)},
        {PatternComponent::Search, component(wildcard_if_empty(t.search), special, &PatternBuilder::search)},
        {PatternComponent::Hash, component(wildcard_if_empty(t.hash), special, &PatternBuilder::hash)},
    };
    for (auto& step : steps) {
        if (!step.compiled) return std::unexpected(step.compiled.error());
        slot(step.which) = std::move(*step.compiled);
    }
    return pattern;
}

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
    const auto texts = split_constructor_string(text);
    if (!texts) return std::unexpected(texts.error());
    return PatternBuilder::build(*texts);
}

std::string_view UrlPattern::component(PatternComponent which) const {
    return components_[static_cast<std::size_t>(which)].text;
}

bool UrlPattern::match(const Compiled& pattern, std::string_view value) {
    const auto& parts = pattern.parts;
    if (parts.empty()) return value.empty();
    // Literals between wildcards: the first anchors the start, the last the end, the ones in
    // between are taken at their earliest place, which is enough when '*' is the only wildcard.
    std::size_t first = 0;
    std::size_t last = parts.size();
    // A leading literal must sit at the start and a trailing one at the end. The prefix is removed
    // before the suffix is tested, so they cannot share bytes: ["ab", *, "ba"] rejects "aba".
    if (!parts.front().wildcard) {
        if (!value.starts_with(parts.front().literal)) return false;
        value.remove_prefix(parts.front().literal.size());
        first = 1;
        if (parts.size() == 1) return value.empty();
    }
    if (!parts.back().wildcard) {
        if (!value.ends_with(parts.back().literal)) return false;
        value.remove_suffix(parts.back().literal.size());
        last = parts.size() - 1;
    }
    // For example, ["a", *, "b", *, "c"] on "axbyc" strips "a" and "c", finds "b" in "xby" and
    // leaves "y" for the last wildcard.
    for (std::size_t i = first; i < last; ++i) {
        if (parts[i].wildcard) continue;
        const std::size_t found = value.find(parts[i].literal);
        if (found == std::string_view::npos) return false;
        value.remove_prefix(found + parts[i].literal.size());
    }
    return true;
}

bool UrlPattern::matches(const Url& url) const {
    // Listed in PatternComponent order to pair with components_. An absent query or fragment
    // compares as "", and port() is "" when the URL has no explicit port.
    const std::string_view values[] = {
        url.scheme(),   url.username(), url.password(), url.hostname(), url.port(),
        url.pathname(), url.query().value_or(""), url.fragment().value_or(""),
    };
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (!match(components_[i], values[i])) return false;
    }
    return true;
}

}  // namespace support::url
