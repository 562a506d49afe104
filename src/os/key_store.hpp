#pragma once

// The credential store the offline keys are kept in: text entries addressed
// by name under one service. Callers are handed a store; they never pick one.

#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace os {

// The service name of every entry the shell keeps.
inline constexpr std::string_view KEYSTORE_SERVICE = "kestrelvane-desktop";

class KeyStore {
public:
    virtual ~KeyStore() = default;

    // The entry's text; nullopt when no such entry exists.
    virtual support::Result<std::optional<std::string>> get(std::string_view entry) = 0;

    // Creates the entry or replaces its text.
    virtual support::Result<void> set(std::string_view entry, std::string_view text) = 0;

    // Removes the entry; removing a missing entry succeeds as well.
    virtual support::Result<void> delete_entry(std::string_view entry) = 0;
};

}  // namespace os
