#pragma once

// Machine policy values from the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Kestrelvane\Desktop.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/policy_source.hpp"

namespace os::win32 {

inline constexpr wchar_t kPolicyKeyPath[] = L"SOFTWARE\\Policies\\Kestrelvane\\Desktop";

// Registry value types read as text.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegMultiSz = 7;

// The text of a value's data: little-endian UTF-16 (an odd last byte is
// ignored, unpaired surrogates become U+FFFD), trailing NULs removed, and for
// a string list the NULs between its strings turned into line feeds.
// nullopt for a type that is not a text type.
std::optional<std::string> registry_text(std::uint32_t type, std::span<const std::uint8_t> data);

// One value of the policy key; opens and closes the key on every call.
// nullopt when the key or value is missing, unreadable or not text.
std::optional<std::string> read_policy_value(std::string_view name);

class RegistryPolicySource final : public PolicyValueSource {
public:
    std::optional<std::string> read(std::string_view name) override { return read_policy_value(name); }
};

}  // namespace os::win32
