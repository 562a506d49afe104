/*
 * Cleans page-given notification text and hands title and body to the notification plug-in. Text
 * is decoded into code points, filtered, capped and trimmed, then encoded back to UTF-8.
 */
#include "shell/native/notify.hpp"

#include <vector>

#include "framework/service_plugins.hpp"

namespace kestrelvane::shell::native {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `at` and its length in bytes; an ill-formed sequence is
// one replacement character per byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 leads could only start overlong forms and F5 to FF lie beyond U+10FFFF, so they
    // fall to the replacement branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // A sequence cut off by the end yields one replacement for its lead; its remaining bytes are
    // decoded afresh, each lone continuation becoming U+FFFD too.
    if (at + length > text.size()) return {kReplacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Only the lead is consumed on failure, so the byte that broke the sequence is tried again
        // as a possible lead.
        if ((next & 0xC0) != 0x80) return {kReplacement, 1};
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates, e.g. E0 80 80 decodes to 0,
    // below the minimum 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {kReplacement, 1};
    return {value, length};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Line feed is the one control kept; tab, carriage return, DEL and C1 are dropped.
bool passes_filter(char32_t c) { return c == U'\n' || (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)); }

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string sanitize_notification_text(std::string_view text, std::size_t max_chars) {
    std::vector<char32_t> kept;
    // The cap counts kept code points, not bytes, and applies before trimming, so leading spaces
    // use up the budget; max_chars 0 yields an empty text.
    for (std::size_t at = 0; at < text.size() && kept.size() < max_chars;) {
        const auto [c, length] = decode_at(text, at);
        at += length;
        if (passes_filter(c)) kept.push_back(c);
    }
    // Only line feed survives the filter among the ASCII controls, so trimming removes line feeds,
    // spaces and wider spaces such as U+00A0 at the ends; inner ones stay.
    std::size_t first = 0;
    std::size_t last = kept.size();
    while (first < last && is_white_space(kept[first])) ++first;
    while (last > first && is_white_space(kept[last - 1])) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) append_utf8(out, kept[i]);
    return out;
}

support::Result<void> notify_user(const framework::AppHandle& app, std::string_view title, std::string_view body) {
    os::Notification notification;
    notification.title = sanitize_notification_text(title, NOTIFICATION_TITLE_MAX);
    // Checked after cleaning, so a title made only of spaces or controls is refused before the
    // plug-in is looked up.
    if (notification.title.empty()) return support::fail("notification needs a title");
    // An empty body is allowed.
    notification.body = sanitize_notification_text(body, NOTIFICATION_BODY_MAX);
    auto plugin = app.plugin<framework::NotificationPlugin>();
    if (!plugin) return support::fail("the notification plug-in is not registered");
    return plugin->notify(notification);
}

}  // namespace kestrelvane::shell::native
