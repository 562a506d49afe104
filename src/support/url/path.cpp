// Path, opaque path, query and fragment states of the parser, and the dot-segment rules.
#include "support/url/ascii.hpp"
#include "support/url/percent_encoding.hpp"
#include "support/url/record.hpp"

namespace support::url::detail {
namespace {

// "%2e" counts as "." in any letter case.
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ascii_ci(s, "%2e"); }

// Every encoded spelling of ".." has length 2, 4 or 6, so the size alone picks which forms to
// test.
bool is_double_dot_segment(std::string_view s) {
    switch (s.size()) {
        case 2:
            return s == "..";
        case 4:
            return equals_ascii_ci(s, ".%2e") || equals_ascii_ci(s, "%2e.");
        case 6:
            return equals_ascii_ci(s, "%2e%2e");
        default:
            return false;
    }
}

// Appends input[p, end) percent-encoded, stopping at the first byte for which `stop` holds.
// Returns the position of that byte (or the end).
template <class Stop>
std::size_t append_encoded_until(std::string& out, std::string_view input, std::size_t p, EncodeSet set,
                                 Stop stop) {
    // run marks the start of the bytes that stay as they are, so each such run is copied with one
    // append.
    std::size_t run = p;
    for (; p < input.size(); ++p) {
        const char c = input[p];
        if (stop(c)) break;
        if (!in_encode_set(c, set)) continue;
        out.append(input.data() + run, p - run);
        append_percent_byte(out, static_cast<unsigned char>(c));
        run = p + 1;
    }
    // The last run is flushed. p is now at the stop byte or at input.size().
    out.append(input.data() + run, p - run);
    return p;
}

}  // namespace

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// A drive letter counts only when it ends the text or is followed by '/', '\\', '?' or '#', so
// "C:x" is not one.
bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    if (text.size() == 2) return true;
    const char c = text[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

void shorten_path(UrlRecord& url) {
    std::string& path = url.path;
    // A file path that is exactly "/C:" is never shortened, so ".." cannot climb above the drive.
    if (url.is_file() && path.size() == 3 && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
        return;
    }
    const std::size_t slash = path.rfind('/');
    // The last segment and its slash go: "/a/b" becomes "/a", and "/a" becomes "". An empty path
    // is left unchanged.
    if (slash != std::string::npos) path.resize(slash);
}

void parse_path(UrlRecord& url, std::string_view input, std::size_t p) {
    const bool special = url.special;
    std::string& path = url.path;
    // Each segment is written after its own '/', and segment marks where the current segment's
    // text starts.
    path.push_back('/');
    std::size_t segment = path.size();
    while (true) {
        p = append_encoded_until(path, input, p, EncodeSet::Path, [special](char c) {
            return c == '/' || c == '?' || c == '#' || (special && c == '\\');
        });
        const int c = byte_at(input, p);
        const bool slash = c == '/' || (special && c == '\\');
        const std::string_view name = std::string_view(path).substr(segment);
        if (is_double_dot_segment(name)) {
            // ".." removes itself and its slash, then the previous segment. When it is last, a '/'
            // is restored: "/a/b/.." becomes "/a", then "/a/".
            path.resize(segment - 1);
            shorten_path(url);
            if (!slash) path.push_back('/');
        } else if (is_single_dot_segment(name)) {
            // "." vanishes in the same way, so "/a/." ends as "/a/".
            path.resize(segment - 1);
            if (!slash) path.push_back('/');
        } else if (url.is_file() && segment == 1 && is_windows_drive_letter(name)) {
            // The first segment of a file path, as in "c|", is normalised to "c:". segment + 1 is
            // its second byte.
            path[segment + 1] = ':';
        }
        if (slash) {
            path.push_back('/');
            segment = path.size();
            ++p;
            continue;
        }
        // parse_query handles any fragment itself, so at most one of these two calls runs.
        if (c == '?') parse_query(url, input, p + 1);
        if (c == '#') parse_fragment(url, input, p + 1);
        return;
    }
}

void parse_opaque_path(UrlRecord& url, std::string_view input, std::size_t p) {
    // Only C0 controls and bytes outside ASCII are encoded in an opaque path.
    url.opaque_path = true;
    while (true) {
        p = append_encoded_until(url.path, input, p, EncodeSet::C0Control,
                                 [](char c) { return c == '?' || c == '#' || c == ' '; });
        const int c = byte_at(input, p);
        if (c == ' ') {
            // Encoded before a query or fragment, so the path never ends in a bare space.
            const int next = byte_at(input, p + 1);
            // A space just before '?' or '#' is written as "%20". Other spaces stay literal.
            url.path.append(next == '?' || next == '#' ? "%20" : " ");
            ++p;
            continue;
        }
        if (c == '?') parse_query(url, input, p + 1);
        if (c == '#') parse_fragment(url, input, p + 1);
        return;
    }
}

void parse_query(UrlRecord& url, std::string_view input, std::size_t p) {
    url.has_query = true;
    url.query.clear();
    // The special query set also encodes the apostrophe.
    const EncodeSet set = url.special ? EncodeSet::SpecialQuery : EncodeSet::Query;
    p = append_encoded_until(url.query, input, p, set, [](char c) { return c == '#'; });
    // Stopping before the end means the stop was at '#'.
    if (p < input.size()) parse_fragment(url, input, p + 1);
}

void parse_fragment(UrlRecord& url, std::string_view input, std::size_t p) {
    url.has_fragment = true;
    url.fragment.clear();
    // The stop test never holds, so the fragment takes the rest of the input.
    append_encoded_until(url.fragment, input, p, EncodeSet::Fragment, [](char) { return false; });
}

}  // namespace support::url::detail
