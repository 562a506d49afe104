#pragma once

// Key combinations written as text ("CmdOrCtrl+Shift+N", "Ctrl+Shift+Space"):
// modifiers and one key joined by "+", modifier names without regard to case.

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
    // The key: an upper-case letter or digit, a punctuation character as
    // typed (",", "[", ...), or a name ("Space", "Enter", "F5", "Up", ...).
    std::string key;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// "CmdOrCtrl" and "CommandOrControl" stand for Control on Linux and Windows.
// Nothing when the text is not a readable accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace os
