/*
 * Keeps text secrets in the Secret Service through libsecret, each identified by a "service"
 * attribute (KEYSTORE_SERVICE) and a "username" attribute (the entry). Every public method first
 * validates the entry with `open_entry`. `get` reads the stored bytes whole and rejects any that
 * are not UTF-8, while `get_lossy` repairs them. `set` stores into the default collection and then
 * deletes items with the same attributes under other schema names; `delete_entry` clears matching
 * items.
 */
#include "os/linux/secret_service_key_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

#include "os/system_key_store.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace os {
namespace linux_secret {
namespace {

constexpr std::string_view kLogTarget = "os::credential_store";

// Entries written by other programs with the same attributes are the same
// entries, whatever schema name they were written under.
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// A null error or message becomes "unknown error"; `set` can pass null when storing fails without
// a GError.
support::Error platform_failure(const GError* error) {
    return support::Error{"Platform failure: " + std::string(error && error->message ? error->message : "unknown error")};
}

// The names as NUL-terminated texts for libsecret; a NUL inside would cut
// the text short, so it is refused.
struct EntryNames {
    std::string service;
    std::string user;
};

// Used only to build log messages.
std::string describe(const EntryNames& names) { return "{service: " + names.service + ", username: " + names.user + "}"; }

support::Result<EntryNames> open_entry(std::string_view entry) {
    // Logs the store choice once per process, on the first entry opened.
    static std::once_flag installed;
    std::call_once(installed, [] {
        support::log::debug(kLogTarget, "setting the default credential store to the Secret Service (libsecret)");
    });
    support::log::debug(kLogTarget,
                        "creating entry with service " + std::string(KEYSTORE_SERVICE) + ", user " + std::string(entry));
    // An empty user is refused, and so is one holding a NUL, because libsecret receives `c_str()`
    // and would stop at that NUL.
    if (entry.empty()) return support::fail("Value of 'user' is invalid: cannot be empty");
    if (entry.find('\0') != std::string_view::npos) return support::fail("Value of 'user' is invalid: holds a NUL character");
    EntryNames names{std::string(KEYSTORE_SERVICE), std::string(entry)};
    support::log::debug(kLogTarget, "create entry wrapping secret-service item " + describe(names));
    return names;
}

// Items with the entry's attributes stored under another schema name (by
// another program) are the same entry: once ours is written they go, so the
// entry has one text.
support::Result<void> remove_foreign_items(const EntryNames& names) {
    GError* raw_error = nullptr;
    // `SECRET_SEARCH_ALL` returns every match, not just the first, as retrievables that may not
    // all be items.
    GList* found = secret_password_search_sync(&kSchema, SECRET_SEARCH_ALL, nullptr, &raw_error, "service",
                                               names.service.c_str(), "username", names.user.c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (error) return std::unexpected(platform_failure(error.get()));
    support::Result<void> result;
    for (GList* node = found; node; node = node->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(node->data);
        GHashTable* attributes = secret_retrievable_get_attributes(retrievable);
        // The schema name is read from the item's "xdg:schema" attribute; items written under
        // `kSchema`'s own name are kept.
        const auto* schema = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema")) : nullptr;
        const bool ours = schema && std::string_view(schema) == kSchema.name;
        if (attributes) g_hash_table_unref(attributes);
        // After the first failed delete, `result` holds that error, and the remaining items are
        // skipped. Retrievables that are not items are never deleted.
        if (ours || !SECRET_IS_ITEM(retrievable) || !result) continue;
        GError* delete_error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(retrievable), nullptr, &delete_error)) {
            ErrorPtr failed(delete_error);
            result = std::unexpected(platform_failure(failed.get()));
        }
    }
    // The list holds one reference per element, released here after the loop.
    g_list_free_full(found, g_object_unref);
    return result;
}

// The secret's bytes as stored, whole: the text lookup would hand them over
// as a C string, cut at the first NUL and whatever their encoding.
support::Result<std::optional<std::string>> lookup_secret(const EntryNames& names) {
    support::log::debug(kLogTarget, "get password from entry " + describe(names));
    GError* raw_error = nullptr;
    SecretValuePtr value(secret_password_lookup_binary_sync(&kSchema, nullptr, &raw_error, "service",
                                                            names.service.c_str(), "username", names.user.c_str(),
                                                            nullptr));
    ErrorPtr error(raw_error);
    if (error) return std::unexpected(platform_failure(error.get()));
    // No value and no error means no such item: an empty optional, not a failure.
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Copies with the explicit length, so embedded NULs survive: a stored "a\0b" comes back as 3
    // bytes.
    return std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0));
}

}  // namespace

support::Result<std::optional<std::string>> SecretServiceKeyStore::get(std::string_view entry) {
    auto names = open_entry(entry);
    if (!names) return std::unexpected(names.error());
    auto secret = lookup_secret(*names);
    // A secret that another program stored with, say, a lone byte 0xE9 fails here, while
    // `get_lossy` would still return it.
    if (secret && *secret && !support::is_valid_utf8(**secret)) {
        return support::fail(std::string(KEYSTORE_DATA_NOT_TEXT));
    }
    return secret;
}

support::Result<std::optional<std::string>> SecretServiceKeyStore::get_lossy(std::string_view entry) {
    auto names = open_entry(entry);
    if (!names) return std::unexpected(names.error());
    auto secret = lookup_secret(*names);
    if (!secret || !*secret) return secret;
    std::string text;
    // Invalid sequences are replaced by whatever `append_utf8_replacing_invalid` puts in their
    // place; valid text comes through unchanged.
    support::append_utf8_replacing_invalid(text, **secret);
    return std::optional<std::string>(std::move(text));
}

support::Result<void> SecretServiceKeyStore::set(std::string_view entry, std::string_view text) {
    auto names = open_entry(entry);
    if (!names) return std::unexpected(names.error());
    if (!support::is_valid_utf8(text)) return support::fail(std::string(KEYSTORE_TEXT_NOT_UTF8));
    // Refused because `secret_password_store_sync` takes the secret as a C string; everything
    // after the NUL would be lost.
    if (text.find('\0') != std::string_view::npos) {
        return support::fail("Value of 'password' is invalid: holds a NUL character");
    }
    support::log::debug(kLogTarget, "set password for entry " + describe(*names));
    const std::string secret(text);
    // A readable label, for example "svc alice".
    const std::string label = names->service + " " + names->user;
    GError* raw_error = nullptr;
    const gboolean stored =
        secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                   &raw_error, "service", names->service.c_str(), "username", names->user.c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (!stored || error) return std::unexpected(platform_failure(error.get()));
    // Other programs' items are removed only after ours is stored, so the entry always has a value
    // in between. A failure here fails `set` even though the new secret was saved.
    return remove_foreign_items(*names);
}

support::Result<void> SecretServiceKeyStore::delete_entry(std::string_view entry) {
    auto names = open_entry(entry);
    if (!names) return std::unexpected(names.error());
    support::log::debug(kLogTarget, "delete entry " + describe(*names));
    GError* raw_error = nullptr;
    // false without an error: there was no such item, which is a success too.
    (void)secret_password_clear_sync(&kSchema, nullptr, &raw_error, "service", names->service.c_str(), "username",
                                     names->user.c_str(), nullptr);
    ErrorPtr error(raw_error);
    // Only a GError fails the call.
    if (error) return std::unexpected(platform_failure(error.get()));
    return {};
}

}  // namespace linux_secret

// Returns a new Secret Service store on each call.
std::unique_ptr<KeyStore> make_system_key_store() { return std::make_unique<linux_secret::SecretServiceKeyStore>(); }

}  // namespace os
