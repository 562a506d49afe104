#pragma once

// Key combinations written as text ("CmdOrCtrl+Shift+N", "Ctrl+Shift+Space"):
// modifiers and one key joined by "+", modifier and key names without regard
// to case. The one reading of these texts, for system-wide shortcuts and for
// menu accelerators alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

enum Modifier : std::uint8_t {
    kNoModifier = 0,
    kControl = 1,
    kShift = 2,
    kAlt = 4,
    kSuper = 8,
};

struct Accelerator {
    std::uint8_t modifiers = kNoModifier;
    // The key: an upper-case letter, a digit, another printable ASCII
    // character as typed (",", "[", "-", ...), or a name ("Space", "Enter",
    // "F5", "Up", "Plus", ...).
    std::string key;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// "CmdOrCtrl" and "CommandOrControl" stand for Control on Linux and Windows.
// The key "+" is written "Plus", or as a second "+" at the end ("Ctrl++").
// Spaces around each part are ignored. Nothing when the text is not a
// readable accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace os
