/*
 * Implements the key store over generic Credential Manager entries. Every get, set and delete
 * first goes through open_credential_entry, which logs once per process that the store is
 * installed, opens the credential for (KEYSTORE_SERVICE, entry) and turns failures into
 * support::Error. Both reads share read_secret, which takes the CredentialEntry reader as a member
 * pointer. A missing credential becomes an empty optional for reads and success for deletes, and
 * every other credential error is passed on.
 */
#include "os/win32/system_key_store.hpp"

#include <memory>
#include <mutex>

#include "os/system_key_store.hpp"

#include "support/log.hpp"

namespace os::win32 {
namespace {

constexpr std::string_view kStoreLogTarget = "os::credential_store";
constexpr std::string_view kStoreDescription = "Windows Credential Manager (target: <entry>.<service>)";

// The once_flag is function-static, so exactly one caller per process writes the log record, even
// when several first calls race; later calls do nothing.
void install_store_once() {
    // Installing this store cannot fail, so there is no outcome to keep.
    static std::once_flag installed;
    std::call_once(installed, [] {
        support::log::debug(kStoreLogTarget, "setting the default credential store to " + std::string(kStoreDescription));
    });
}

std::string describe(const CredentialEntry& entry) {
    return "generic credential '" + entry.target() + "' of user '" + entry.user() + "'";
}

// Only the text survives the conversion and the kind is dropped, so each NoEntry check in
// read_secret and delete_entry has to look at the CredentialError before this call.
support::Error to_error(const CredentialError& error) { return support::Error{error.text}; }

}  // namespace

support::Result<CredentialEntry> open_credential_entry(std::string_view entry) {
    install_store_once();
    support::log::debug(kStoreLogTarget, "creating entry with service " + std::string(KEYSTORE_SERVICE) + ", user " +
                                        std::string(entry));
    auto opened = CredentialEntry::open(KEYSTORE_SERVICE, entry);
    if (!opened) return std::unexpected(to_error(opened.error()));
    support::log::debug(kStoreLogTarget, "create entry wrapping " + describe(*opened));
    return std::move(*opened);
}

namespace {

// Reads the entry's secret with `read`; a missing entry is none.
support::Result<std::optional<std::string>> read_secret(std::string_view entry,
                                                        CredentialResult<std::string> (CredentialEntry::*read)() const) {
    auto opened = open_credential_entry(entry);
    if (!opened) return std::unexpected(opened.error());
    support::log::debug(kStoreLogTarget, "get password from entry " + describe(*opened));
    auto text = ((*opened).*read)();
    if (text) return std::optional<std::string>(std::move(*text));
    // An absent credential is a successful read of nothing, so callers can tell "no secret stored"
    // apart from a failure.
    if (text.error().kind == CredentialErrorKind::NoEntry) return std::optional<std::string>();
    return std::unexpected(to_error(text.error()));
}

}  // namespace

support::Result<std::optional<std::string>> SystemKeyStore::get(std::string_view entry) {
    return read_secret(entry, &CredentialEntry::get_password);
}

support::Result<std::optional<std::string>> SystemKeyStore::get_lossy(std::string_view entry) {
    return read_secret(entry, &CredentialEntry::get_password_lossy);
}

support::Result<void> SystemKeyStore::set(std::string_view entry, std::string_view text) {
    auto opened = open_credential_entry(entry);
    if (!opened) return std::unexpected(opened.error());
    support::log::debug(kStoreLogTarget, "set password for entry " + describe(*opened));
    if (auto written = opened->set_password(text); !written) return std::unexpected(to_error(written.error()));
    return {};
}

support::Result<void> SystemKeyStore::delete_entry(std::string_view entry) {
    auto opened = open_credential_entry(entry);
    if (!opened) return std::unexpected(opened.error());
    support::log::debug(kStoreLogTarget, "delete entry " + describe(*opened));
    auto deleted = opened->delete_credential();
    // A credential that is already gone counts as deleted, so deleting the same entry twice
    // succeeds both times.
    if (!deleted && deleted.error().kind != CredentialErrorKind::NoEntry)
        return std::unexpected(to_error(deleted.error()));
    return {};
}

}  // namespace os::win32

namespace os {

std::unique_ptr<KeyStore> make_system_key_store() { return std::make_unique<win32::SystemKeyStore>(); }

}  // namespace os
