/*
 * Wraps one generic Windows credential. open checks the user and target names against the
 * Credential Manager's limits and converts them to UTF-16 once. The get, set and delete calls then
 * pass that target to CredReadW, CredWriteW or CredDeleteW. The secret is stored as raw UTF-16
 * bytes and read back either strictly or with replacement. Each failure becomes a CredentialError
 * whose kind tells a missing entry, a lost logon session, bad encoding, a length limit, an invalid
 * name or another platform error.
 */
#include "os/win32/credential_entry.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include "os/key_store.hpp"
#include "os/win32/handles.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

constexpr std::string_view kDivider = ".";

// Every failure path returns through here; std::unexpected converts to a CredentialResult of any
// value type.
std::unexpected<CredentialError> error(CredentialErrorKind kind, std::string text) {
    return std::unexpected(CredentialError{kind, std::move(text)});
}

// too_long("user", 513) reads "Value of 'user' is longer than the platform limit of 513 chars".
std::unexpected<CredentialError> too_long(std::string_view name, std::size_t limit) {
    return error(CredentialErrorKind::TooLong, "Value of '" + std::string(name) +
                                                   "' is longer than the platform limit of " +
                                                   std::to_string(limit) + " chars");
}

std::unexpected<CredentialError> invalid(std::string_view name, std::string_view reason) {
    return error(CredentialErrorKind::Invalid, "Value of '" + std::string(name) + "' is invalid: " + std::string(reason));
}

std::unexpected<CredentialError> bad_encoding() {
    return error(CredentialErrorKind::BadEncoding, std::string(KEYSTORE_DATA_NOT_TEXT));
}

// Maps the thread's last error after a failed Cred* call.
std::unexpected<CredentialError> last_error() {
    // Must run right after the failed Cred* call, since any later system call can change the
    // thread's last error.
    const DWORD code = ::GetLastError();
    switch (code) {
        case ERROR_NOT_FOUND: return error(CredentialErrorKind::NoEntry, "No matching credential found");
        case ERROR_NO_SUCH_LOGON_SESSION:
            return error(CredentialErrorKind::NoStorageAccess,
                         "Couldn't access platform storage: " + platform_error_text(code));
        default: return error(CredentialErrorKind::PlatformFailure, "Platform failure: " + platform_error_text(code));
    }
}

// Copies only whole UTF-16 units out of the blob, so a 5-byte blob gives 2 units. The size check
// skips the copy when there is no whole unit to copy.
std::wstring secret_units(const std::uint8_t* blob, DWORD size) {
    std::wstring units(size / 2, L'\0');
    if (size >= 2) std::memcpy(units.data(), blob, units.size() * sizeof(wchar_t));
    return units;
}

std::optional<std::string> decode_secret(const std::uint8_t* blob, DWORD size) {
    // Strict reading refuses an odd byte count outright, since half a code unit cannot be text.
    if (size % 2 != 0) return std::nullopt;
    return from_utf16_strict(secret_units(blob, size));
}

// A trailing odd byte is half a code unit: it becomes one U+FFFD as well.
std::string decode_secret_lossy(const std::uint8_t* blob, DWORD size) {
    std::wstring units = secret_units(blob, size);
    if (size % 2 != 0) units.push_back(L'\xFFFD');
    return from_utf16_lossy(units);
}

}  // namespace

// Known codes get their symbolic name; any other code reads, for example, "Windows error code 5".
std::string platform_error_text(std::uint32_t code) {
    switch (code) {
        case ERROR_INVALID_PARAMETER: return "Windows ERROR_INVALID_PARAMETER";
        case ERROR_INVALID_FLAGS: return "Windows ERROR_INVALID_FLAGS";
        case ERROR_NOT_FOUND: return "Windows ERROR_NOT_FOUND";
        case ERROR_NO_SUCH_LOGON_SESSION: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
        case ERROR_BAD_USERNAME: return "Windows ERROR_BAD_USERNAME";
        default: return "Windows error code " + std::to_string(code);
    }
}

CredentialEntry::CredentialEntry(std::string target, std::string user, std::wstring wide_target,
                                 std::wstring wide_user)
    : target_(std::move(target)),
      user_(std::move(user)),
      wide_target_(std::move(wide_target)),
      wide_user_(std::move(wide_user)) {}

CredentialResult<CredentialEntry> CredentialEntry::open(std::string_view service, std::string_view user) {
    // The user is checked before the join, so an overlong user reports its own limit of 513 bytes
    // rather than the target's.
    if (user.size() > kMaxUserNameBytes) return too_long("user", kMaxUserNameBytes);
    // A user "token" and a service "svc" give the target "token.svc".
    std::string target = std::string(user) + std::string(kDivider) + std::string(service);
    if (target.empty()) return invalid("target", "cannot be empty");
    // Both limits are measured in UTF-8 bytes, before conversion to UTF-16.
    if (target.size() > kMaxTargetNameBytes) return too_long("target", kMaxTargetNameBytes);

    // The target contains the user, so a user that is not UTF-8 is reported here before the target
    // could fail for the same bytes.
    auto wide_user = to_utf16(user);
    if (!wide_user) return invalid("user", "not valid UTF-8");
    auto wide_target = to_utf16(target);
    if (!wide_target) return invalid("target", "not valid UTF-8");
    return CredentialEntry(std::move(target), std::string(user), std::move(*wide_target), std::move(*wide_user));
}

CredentialResult<std::string> CredentialEntry::get_password() const {
    CREDENTIALW* raw = nullptr;
    if (!::CredReadW(wide_target_.c_str(), CRED_TYPE_GENERIC, 0, &raw)) return last_error();
    const UniqueCredential credential(raw);
    // UniqueCredential frees the buffer CredReadW allocated, on every return path below.
    auto text = decode_secret(credential->CredentialBlob, credential->CredentialBlobSize);
    if (!text) return bad_encoding();
    return std::move(*text);
}

CredentialResult<std::string> CredentialEntry::get_password_lossy() const {
    CREDENTIALW* raw = nullptr;
    if (!::CredReadW(wide_target_.c_str(), CRED_TYPE_GENERIC, 0, &raw)) return last_error();
    const UniqueCredential credential(raw);
    return decode_secret_lossy(credential->CredentialBlob, credential->CredentialBlobSize);
}

CredentialResult<void> CredentialEntry::set_password(std::string_view text) const {
    auto secret = to_utf16(text);
    if (!secret) return error(CredentialErrorKind::Invalid, std::string(KEYSTORE_TEXT_NOT_UTF8));
    // The limit counts UTF-16 units but is reported in bytes: 1280 units show as 2560.
    if (secret->size() > kMaxSecretUnits) return too_long("password encoded as UTF-16", kMaxSecretUnits * 2);

    // CredWriteW takes non-const pointers but does not write through them.
    std::wstring target = wide_target_;
    std::wstring user = wide_user_;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret->size() * sizeof(wchar_t));
    // An empty secret is written as a null blob of size zero.
    credential.CredentialBlob = secret->empty() ? nullptr : reinterpret_cast<LPBYTE>(secret->data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = user.data();
    if (!::CredWriteW(&credential, 0)) return last_error();
    return {};
}

CredentialResult<void> CredentialEntry::delete_credential() const {
    // A missing credential yields a NoEntry error, not success.
    if (!::CredDeleteW(wide_target_.c_str(), CRED_TYPE_GENERIC, 0)) return last_error();
    return {};
}

}  // namespace os::win32
