/*
 * Turns accelerator text into an Accelerator. The text is cut at each "+", and each part is
 * trimmed of spaces and matched without regard to case. It is matched first against the modifier
 * names, whose bits are ORed together, then against the key names, which map to one canonical
 * spelling. Exactly one key must appear, and it must come last. A lone "+" or a trailing "++"
 * stands for the Plus key, and any empty, unknown or extra part makes the whole text unreadable.
 */
#include "os/accelerator.hpp"

#include <array>
#include <utility>

namespace os {

namespace {

// Lowers ASCII letters only; other bytes, UTF-8 ones included, pass unchanged, which is why both
// tables hold lower-case names only.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::string_view trim_spaces(std::string_view part) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    return part;
}

// Several spellings share one bit: every "CmdOrCtrl"-style name maps to kControl, and "cmd",
// "command" and "meta" map to kSuper.
std::optional<std::uint8_t> modifier(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 13> kModifiers{{
        {"ctrl", kControl},           {"control", kControl},         {"cmdorctrl", kControl},
        {"commandorcontrol", kControl}, {"cmdorcontrol", kControl},  {"commandorctrl", kControl},
        {"shift", kShift},            {"alt", kAlt},                 {"option", kAlt},
        {"super", kSuper},            {"cmd", kSuper},               {"command", kSuper},
        {"meta", kSuper},
    }};
    const std::string key = lower(name);
    for (const auto& [text, value] : kModifiers) {
        if (text == key) return value;
    }
    return std::nullopt;
}

std::optional<std::string> key_name(std::string_view text) {
    // A one-character key: a letter is upper-cased ("n" gives "N"), and other printable characters
    // are kept as typed.
    if (text.size() == 1) {
        const char c = text[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 32));
        // Printable ASCII but the space, which is named, and "+", the separator.
        if (c > ' ' && c < 0x7f && c != '+') return std::string(1, c);
        return std::nullopt;
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kNames{{
        {"space", "Space"},       {"enter", "Enter"},         {"return", "Enter"},       {"tab", "Tab"},
        {"escape", "Escape"},     {"esc", "Escape"},          {"backspace", "Backspace"}, {"delete", "Delete"},
        {"del", "Delete"},        {"insert", "Insert"},       {"home", "Home"},          {"end", "End"},
        {"pageup", "PageUp"},     {"pagedown", "PageDown"},   {"up", "Up"},              {"down", "Down"},
        {"left", "Left"},         {"right", "Right"},         {"arrowup", "Up"},         {"arrowdown", "Down"},
        {"arrowleft", "Left"},    {"arrowright", "Right"},    {"plus", "Plus"},          {"minus", "-"},
        {"comma", ","},
    }};
    const std::string key = lower(text);
    for (const auto& [name, canonical] : kNames) {
        if (name == key) return std::string(canonical);
    }
    // Function keys are "f" and one or two digits: "f5" gives "F5" and "f24" gives "F24". "f0",
    // "f25" and "f05" (key[1] is '0') are refused, and "fx" stops at its first non-digit.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int number = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24 && key[1] != '0') return "F" + std::to_string(number);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    // A "+" that ends the text right after the separator is the key itself.
    bool plus_key = false;
    // "Ctrl++" is cut to "Ctrl" with plus_key set, and a lone "+" leaves nothing to split.
    if (text == "+") {
        plus_key = true;
        text = {};
    } else if (text.ends_with("++")) {
        plus_key = true;
        text.remove_suffix(2);
    }
    Accelerator accelerator;
    std::optional<std::string> key;
    std::size_t start = 0;
    // start moves one past each "+", so the part after the last separator is still read, and the
    // loop ends once start passes the end. "Ctrl+" therefore yields an empty final part and fails.
    while (!text.empty() && start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = trim_spaces(text.substr(start, end - start));
        // The key is checked before matching, so any part after it fails: "Shift+A+Ctrl" is
        // refused.
        if (part.empty() || key) return std::nullopt;  // empty part, or something after the key
        if (auto mod = modifier(part)) {
            accelerator.modifiers |= *mod;
        } else if (auto name = key_name(part)) {
            key = std::move(name);
        } else {
            return std::nullopt;
        }
        start = end + 1;
    }
    // For "Ctrl++" the remaining "Ctrl" found no key, so the key becomes "Plus".
    if (plus_key) {
        if (key) return std::nullopt;  // "A++"
        key = "Plus";
    }
    // Modifiers alone, as in "Ctrl+Shift", give no key and no accelerator.
    if (!key) return std::nullopt;
    accelerator.key = std::move(*key);
    return accelerator;
}

}  // namespace os
