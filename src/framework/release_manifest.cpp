/*
 * Reads an updater's JSON release manifest into a FeedRelease and picks the download for this
 * platform. The version comes from `version` or `name`, with leading v's dropped, and is
 * normalised through the semver parser. notes and pub_date are optional strings, and pub_date must
 * pass a syntactic RFC 3339 check. A manifest carries either one url/signature pair at top level
 * or a `platforms` object of them keyed by target-arch[-installer].
 */
#include "framework/release_manifest.hpp"

#include <cctype>

#include "support/semver.hpp"
#include "support/url/url.hpp"

namespace framework {

namespace {

// Three outcomes: a missing key gives an empty optional, a non-string value is an error, and a
// string is returned as text.
support::Result<std::optional<std::string>> optional_text(const support::Json& object, const char* key) {
    auto member = object.find(key);
    if (member == object.end()) return std::optional<std::string>();
    if (!member->is_string()) return support::fail(std::string("the `") + key + "` field is not a string");
    return std::optional<std::string>(member->get<std::string>());
}

support::Result<ReleaseDownload> read_download(const support::Json& object, std::string_view where) {
    auto url = optional_text(object, "url");
    if (!url) return std::unexpected(url.error());
    // `where` is appended to the message, e.g. " for platform linux-x86_64", or is empty for the
    // top level.
    if (!*url) return support::fail("the `url` field was not set on the updater response" + std::string(where));
    auto signature = optional_text(object, "signature");
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) {
        return support::fail("the `signature` field was not set on the updater response" + std::string(where));
    }
    // The URL is parsed only after both fields are found, so a missing signature is reported
    // before a malformed URL.
    if (auto parsed = support::url::parse(**url); !parsed) {
        return support::fail("the `url` field is not a valid URL: " + parsed.error().message);
    }
    return ReleaseDownload{**url, **signature};
}

// Also false when the span runs past the end of the text.
bool digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view t) {
    // YYYY-MM-DD(T|t| )hh:mm:ss[.frac](Z|z|(+|-)hh:mm)
    if (!digits(t, 0, 4) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2)) {
        return false;
    }
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
    if (!digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' || !digits(t, 17, 2)) return false;
    const auto number = [&](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    // Fields are range-checked one by one: day 31 passes in any month, and second 60 is allowed
    // for a leap second.
    if (number(5) < 1 || number(5) > 12 || number(8) < 1 || number(8) > 31 || number(11) > 23 || number(14) > 59 ||
        number(17) > 60) {
        return false;
    }
    std::size_t at = 19;
    // A fraction needs at least one digit, so ".Z" right after the seconds is refused.
    if (at < t.size() && t[at] == '.') {
        const auto start = ++at;
        while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
        if (at == start) return false;
    }
    const auto zone = t.substr(at);
    if (zone == "Z" || zone == "z") return true;
    // A numeric offset such as "+05:30": zone starts at `at`, so number(at + 1) reads its hours
    // and number(at + 4) its minutes.
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
           digits(zone, 4, 2) && number(at + 1) <= 23 && number(at + 4) <= 59;
}

support::Result<FeedRelease> read_release_manifest(const support::Json& manifest) {
    if (!manifest.is_object()) return support::fail("the updater response is not a JSON object");
    const bool has_version = manifest.contains("version");
    const bool has_name = manifest.contains("name");
    if (has_version && has_name) return support::fail("the updater response has both `version` and `name`");
    if (!has_version && !has_name) return support::fail("the `version` field was not set on the updater response");
    auto version_text = optional_text(manifest, has_version ? "version" : "name");
    if (!version_text) return std::unexpected(version_text.error());
    std::string_view version = **version_text;
    while (version.starts_with('v')) version.remove_prefix(1);
    auto semver = support::parse_semver(version);
    if (!semver) return support::fail("the `version` field is not a semantic version: " + semver.error().message);

    FeedRelease release;
    // The stored version is re-serialised from the parsed semver, not copied from the manifest
    // text.
    release.version = support::to_string(*semver);
    auto notes = optional_text(manifest, "notes");
    if (!notes) return std::unexpected(notes.error());
    release.notes = *notes;
    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return std::unexpected(pub_date.error());
    if (*pub_date && !is_rfc3339_date_time(**pub_date)) {
        return support::fail("the `pub_date` field is not an RFC 3339 date-time");
    }
    release.pub_date = *pub_date;

    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        if (!platforms->is_object()) return support::fail("the `platforms` field is not an object");
        for (const auto& [key, entry] : platforms->items()) {
            if (!entry.is_object()) return support::fail("the platform `" + key + "` is not an object");
            auto download = read_download(entry, " for platform " + key);
            if (!download) return std::unexpected(download.error());
            release.platforms.emplace(key, std::move(*download));
        }
    } else {
        auto download = read_download(manifest, "");
        if (!download) return std::unexpected(download.error());
        release.download = std::move(*download);
    }
    return release;
}

support::Result<std::pair<std::string, ReleaseDownload>> select_download(const FeedRelease& release,
                                                                         const std::string& target,
                                                                         const std::string& arch,
                                                                         const std::string& installer_kind) {
    const std::string base = target + "-" + arch;
    // A top-level download wins for every platform and is reported under the base key.
    if (release.download) return std::pair{base, *release.download};
    std::vector<std::string> keys;
    // With installer_kind "unknown" only the base key is tried. Otherwise target "windows", arch
    // "x86_64" and kind "msi" try "windows-x86_64-msi", then "windows-x86_64".
    if (installer_kind != "unknown") keys.push_back(base + "-" + installer_kind);
    keys.push_back(base);
    for (const auto& key : keys) {
        if (auto found = release.platforms.find(key); found != release.platforms.end()) {
            return std::pair{key, found->second};
        }
    }
    std::string list = "[";
    // Lists the keys tried, e.g. ["windows-x86_64-msi", "windows-x86_64"].
    for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
    list += "]";
    return support::fail("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace framework
