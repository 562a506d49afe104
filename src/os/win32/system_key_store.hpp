#pragma once

// The production key store: one generic credential of the Windows Credential
// Manager per entry, under the service KEYSTORE_SERVICE.

#include "os/key_store.hpp"
#include "os/win32/credential_entry.hpp"

namespace os::win32 {

// Opens the entry for (KEYSTORE_SERVICE, entry name); the first call of the
// process installs the Credential Manager as the store.
support::Result<CredentialEntry> open_credential_entry(std::string_view entry);

// Stateless: every operation opens its entry afresh.
class SystemKeyStore final : public KeyStore {
public:
    support::Result<std::optional<std::string>> get(std::string_view entry) override;
    support::Result<std::optional<std::string>> get_lossy(std::string_view entry) override;
    support::Result<void> set(std::string_view entry, std::string_view text) override;
    support::Result<void> delete_entry(std::string_view entry) override;
};

}  // namespace os::win32
