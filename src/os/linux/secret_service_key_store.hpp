#pragma once

// The key store of the Linux build: the freedesktop Secret Service (GNOME
// Keyring, KWallet) through libsecret. Each entry is one item of the default
// collection with the attributes service = KEYSTORE_SERVICE and username =
// the entry name.

#include "os/key_store.hpp"

namespace os::linux_secret {

// Stateless: every operation asks the service afresh. Blocks for one round
// trip to the service.
class SecretServiceKeyStore final : public KeyStore {
public:
    support::Result<std::optional<std::string>> get(std::string_view entry) override;
    support::Result<std::optional<std::string>> get_lossy(std::string_view entry) override;
    support::Result<void> set(std::string_view entry, std::string_view text) override;
    support::Result<void> delete_entry(std::string_view entry) override;
};

}  // namespace os::linux_secret
