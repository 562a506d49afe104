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

// `get` of an entry whose stored data is not text (written by another
// program, or damaged), on every platform.
inline constexpr std::string_view KEYSTORE_DATA_NOT_TEXT = "Password data is not valid UTF-8";
// `set` of a text that is not UTF-8; nothing is written.
inline constexpr std::string_view KEYSTORE_TEXT_NOT_UTF8 = "Value of 'password' is invalid: not valid UTF-8";

class KeyStore {
public:
    virtual ~KeyStore() = default;

    // The entry's text; nullopt when no such entry exists. Stored data that
    // is not text is refused whole (KEYSTORE_DATA_NOT_TEXT).
    virtual support::Result<std::optional<std::string>> get(std::string_view entry) = 0;

    // As `get`, but stored data that is not text is read as far as it goes,
    // every undecodable part replaced by U+FFFD: what a damaged entry still
    // holds can be recovered.
    virtual support::Result<std::optional<std::string>> get_lossy(std::string_view entry) = 0;

    // Creates the entry or replaces its text.
    virtual support::Result<void> set(std::string_view entry, std::string_view text) = 0;

    // Removes the entry; removing a missing entry succeeds as well.
    virtual support::Result<void> delete_entry(std::string_view entry) = 0;
};

}  // namespace os
