/*
 * Converts accelerator text to a GDK key value and modifier mask. os::parse_accelerator splits the
 * text, key_value maps the key name, and gdk_modifiers maps the modifier bits. If any step fails,
 * the whole result is empty.
 */
#include "framework/gtk/accelerator.hpp"

#include <array>
#include <utility>

#include "os/accelerator.hpp"

namespace framework::gtk {

namespace {

// Each os modifier bit sets exactly one GDK mask bit; Alt becomes GDK's MOD1.
GdkModifierType gdk_modifiers(std::uint8_t modifiers) {
    int mask = 0;
    if (modifiers & os::kControl) mask |= GDK_CONTROL_MASK;
    if (modifiers & os::kShift) mask |= GDK_SHIFT_MASK;
    if (modifiers & os::kAlt) mask |= GDK_MOD1_MASK;
    if (modifiers & os::kSuper) mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

std::optional<guint> named_key(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, guint>, 16> kKeys{{
        {"Space", GDK_KEY_space},         {"Tab", GDK_KEY_Tab},           {"Enter", GDK_KEY_Return},
        {"Escape", GDK_KEY_Escape},       {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete},
        {"Insert", GDK_KEY_Insert},       {"Home", GDK_KEY_Home},         {"End", GDK_KEY_End},
        {"PageUp", GDK_KEY_Page_Up},      {"PageDown", GDK_KEY_Page_Down}, {"Up", GDK_KEY_Up},
        {"Down", GDK_KEY_Down},           {"Left", GDK_KEY_Left},         {"Right", GDK_KEY_Right},
        {"Plus", GDK_KEY_plus},
    }};
    // Named keys must match exactly, case included, before the function-key form is tried.
    for (const auto& [known, value] : kKeys) {
        if (name == known) return value;
    }
    // F1 to F24, as the parser writes them.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            // Only digits are accepted, and at most two of them. For example, "F12" gives 1 and
            // then 12, so the result is GDK_KEY_F1 + 11; "F0" and "F25" fall outside the range and
            // give nothing.
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24) return GDK_KEY_F1 + static_cast<guint>(number - 1);
    }
    return std::nullopt;
}

std::optional<guint> key_value(std::string_view key) {
    // A one-character key is looked up as a character, so "a" and "A" both give the lowercase
    // letter's key; longer names go to the table.
    if (key.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(key[0]);
        // Letters are matched as typed without Shift.
        const char plain = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        const guint value = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(plain)));
        if (value & 0x01000000) return std::nullopt;  // no key of its own
        return value;
    }
    return named_key(key);
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    auto parsed = os::parse_accelerator(text);
    if (!parsed) return std::nullopt;
    auto value = key_value(parsed->key);
    if (!value) return std::nullopt;
    return Accelerator{*value, gdk_modifiers(parsed->modifiers)};
}

}  // namespace framework::gtk
