#pragma once

// One generic credential of the Windows Credential Manager, addressed by its
// target name: the entry name, ".", and the service name.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace os::win32 {

enum class CredentialErrorKind {
    PlatformFailure,
    NoStorageAccess,
    NoEntry,
    BadEncoding,
    TooLong,
    Invalid,
};

struct CredentialError {
    CredentialErrorKind kind;
    std::string text;  // the display text
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

// Limits of the Credential Manager, in bytes (names) and UTF-16 code units (secret).
inline constexpr std::size_t kMaxUserNameBytes = 513;
inline constexpr std::size_t kMaxTargetNameBytes = 32767;
inline constexpr std::size_t kMaxSecretUnits = 1280;

// "Windows ERROR_NOT_FOUND" and the like for a Credential Manager error code.
std::string platform_error_text(std::uint32_t code);

class CredentialEntry {
public:
    // Checks the names as the Credential Manager would refuse them.
    static CredentialResult<CredentialEntry> open(std::string_view service, std::string_view user);

    const std::string& target() const { return target_; }
    const std::string& user() const { return user_; }

    // Reads the secret as UTF-16 text.
    CredentialResult<std::string> get_password() const;
    // Reads the secret as UTF-16 text, each unpaired surrogate and a
    // trailing odd byte read as U+FFFD.
    CredentialResult<std::string> get_password_lossy() const;
    // Writes the secret as UTF-16 text, with enterprise persistence.
    CredentialResult<void> set_password(std::string_view text) const;
    CredentialResult<void> delete_credential() const;

private:
    CredentialEntry(std::string target, std::string user, std::wstring wide_target, std::wstring wide_user);

    std::string target_;
    std::string user_;
    std::wstring wide_target_;
    std::wstring wide_user_;
};

}  // namespace os::win32
