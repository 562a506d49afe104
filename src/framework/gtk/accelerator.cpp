#include "framework/gtk/accelerator.hpp"

#include <array>
#include <string>
#include <utility>

namespace framework::gtk {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<GdkModifierType> modifier(std::string_view name) {
    const std::string key = lower(name);
    if (key == "cmdorctrl" || key == "commandorcontrol" || key == "ctrl" || key == "control") return GDK_CONTROL_MASK;
    if (key == "alt" || key == "option") return GDK_MOD1_MASK;
    if (key == "shift") return GDK_SHIFT_MASK;
    if (key == "super" || key == "cmd" || key == "command" || key == "meta") return GDK_SUPER_MASK;
    return std::nullopt;
}

std::optional<guint> named_key(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, guint>, 24> kKeys{{
        {"space", GDK_KEY_space},         {"tab", GDK_KEY_Tab},        {"enter", GDK_KEY_Return},
        {"return", GDK_KEY_Return},       {"escape", GDK_KEY_Escape},  {"esc", GDK_KEY_Escape},
        {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete},  {"insert", GDK_KEY_Insert},
        {"home", GDK_KEY_Home},           {"end", GDK_KEY_End},        {"pageup", GDK_KEY_Page_Up},
        {"pagedown", GDK_KEY_Page_Down},  {"up", GDK_KEY_Up},          {"down", GDK_KEY_Down},
        {"left", GDK_KEY_Left},           {"right", GDK_KEY_Right},    {"arrowup", GDK_KEY_Up},
        {"arrowdown", GDK_KEY_Down},      {"arrowleft", GDK_KEY_Left}, {"arrowright", GDK_KEY_Right},
        {"plus", GDK_KEY_plus},           {"minus", GDK_KEY_minus},    {"comma", GDK_KEY_comma},
    }};
    const std::string key = lower(name);
    for (const auto& [known, value] : kKeys) {
        if (key == known) return value;
    }
    // F1 to F24.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int number = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9') return std::nullopt;
            number = number * 10 + (key[i] - '0');
        }
        if (number >= 1 && number <= 24) return GDK_KEY_F1 + static_cast<guint>(number - 1);
    }
    return std::nullopt;
}

std::optional<guint> key_value(std::string_view name) {
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (c <= 0x20 || c >= 0x7f) return std::nullopt;
        // Letters are matched as typed without Shift.
        const char plain = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        const guint value = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(plain)));
        if (value & 0x01000000) return std::nullopt;  // no key of its own
        return value;
    }
    return named_key(name);
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Accelerator accelerator;
    std::string_view rest = text;
    // The key is the part after the last "+", unless the key is "+" itself.
    std::string_view key;
    if (rest.ends_with("++") || rest == "+") {
        key = "+";
        rest.remove_suffix(rest == "+" ? 1 : 2);
    } else {
        auto plus = rest.rfind('+');
        key = plus == std::string_view::npos ? rest : rest.substr(plus + 1);
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(0, plus);
    }
    while (!rest.empty()) {
        auto plus = rest.find('+');
        auto mod = modifier(rest.substr(0, plus));
        if (!mod) return std::nullopt;
        accelerator.modifiers = static_cast<GdkModifierType>(accelerator.modifiers | *mod);
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
        if (rest.empty()) return std::nullopt;  // "Ctrl+" followed by nothing
    }
    auto value = key_value(key);
    if (!value) return std::nullopt;
    accelerator.key = *value;
    return accelerator;
}

}  // namespace framework::gtk
