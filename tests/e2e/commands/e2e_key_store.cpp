// The Secret Service key store against a real, unlocked gnome-keyring on the
// test's own session bus: the key-store contract, offline keys kept across
// store instances and past a damaged index, and an entry another program
// wrote.

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <set>

#include "os/key_store_contract.hpp"
#include "os/linux/secret_service_key_store.hpp"
#include "os/random.hpp"
#include "os/system_key_store.hpp"
#include "shell/native/offline_keys.hpp"

namespace {

using os::linux_secret::SecretServiceKeyStore;

// An item of the store's own kind holding exactly `bytes`, as another program
// using the same schema could write it.
void plant_secret(const std::string& entry, const std::string& bytes) {
    // Only the two string attributes service and username are declared; the entry with a null name
    // ends the list.
    const SecretSchema generic = {"org.freedesktop.Secret.Generic",
                                  SECRET_SCHEMA_NONE,
                                  {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                  0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The length is passed explicitly, so `bytes` may hold bytes that are not valid UTF-8, as the
    // damaged-index test needs.
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_binary_sync(&generic, SECRET_COLLECTION_DEFAULT, "planted", value, nullptr, &error,
                                          "service", "kestrelvane-desktop", "username", entry.c_str(), nullptr);
    // Only this function's reference is released.
    secret_value_unref(value);
    ASSERT_TRUE(stored) << (error ? error->message : "");
}

class SecretServiceContract : public testing::TestWithParam<key_store_contract::Case> {};

TEST_P(SecretServiceContract, Holds) {
    SecretServiceKeyStore store;
    // Each case gets a fresh store and a "contract-<name>:" prefix, so entries from different
    // cases stay apart.
    GetParam().run(store, std::string("contract-") + GetParam().name + ":", plant_secret);
}

// Each instantiated test is named after its case.
INSTANTIATE_TEST_SUITE_P(KeyStore, SecretServiceContract, testing::ValuesIn(key_store_contract::cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecretServiceKeyStore, OfflineKeysSurviveTheStoreInstance) {
    const std::string profile = "00112233445566778899aabbccddeeff";
    auto random = os::make_system_random_source();
    std::string key;
    {
        auto store = os::make_system_key_store();
        auto created = kestrelvane::shell::native::offline_key_get(*store, *random, profile);
        ASSERT_TRUE(created.has_value()) << created.error().message;
        key = *created;
    }
    auto store = os::make_system_key_store();
    auto again = kestrelvane::shell::native::offline_key_get(*store, *random, profile);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, key);
    // The index holds exactly the one profile that was created.
    EXPECT_EQ(store->get("offline-key-index").value(), profile);

    // destroy_all removes both the key and the index.
    ASSERT_TRUE(kestrelvane::shell::native::offline_key_destroy_all(*store).has_value());
    EXPECT_EQ(store->get("offline-key:" + profile).value(), std::nullopt);
    EXPECT_EQ(store->get("offline-key-index").value(), std::nullopt);
}

TEST(SecretServiceKeyStore, DestroyAllGetsPastAnIndexThatIsNotText) {
    const std::string listed = "0123456789abcdef0123456789abcdef";
    const std::string damaged = "fedcba9876543210fedcba9876543210";
    SecretServiceKeyStore store;
    ASSERT_TRUE(store.set("offline-key:" + listed, "key one").has_value());
    ASSERT_TRUE(store.set("offline-key:" + damaged, "key two").has_value());
    // The 0xFF byte makes the index invalid UTF-8, and it sits just before the second profile.
    plant_secret("offline-key-index", listed + ",\xFF" + damaged);

    auto result = kestrelvane::shell::native::offline_key_destroy_all(store);
    // The call reports the UTF-8 error, yet it has already removed the listed key and the index,
    // while the key after the bad byte survives.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Password data is not valid UTF-8");
    EXPECT_EQ(store.get("offline-key:" + listed).value(), std::nullopt);
    EXPECT_EQ(store.get("offline-key:" + damaged).value(), "key two");
    EXPECT_EQ(store.get("offline-key-index").value(), std::nullopt);
    // With the index gone, a second destroy_all succeeds.
    EXPECT_TRUE(kestrelvane::shell::native::offline_key_destroy_all(store).has_value());
    // The surviving key is removed directly, since destroy_all no longer knows about it.
    ASSERT_TRUE(store.delete_entry("offline-key:" + damaged).has_value());
}

// An item with the same attributes, written under another schema name by
// another program, is the same entry.
TEST(SecretServiceKeyStore, EntryWrittenByAnotherProgramIsTheEntry) {
    // A different schema name with the same attributes as the store's own entries.
    const SecretSchema other = {"org.example.OtherProgram",
                                SECRET_SCHEMA_NONE,
                                {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "written elsewhere", "from elsewhere",
                                           nullptr, &error, "service", "kestrelvane-desktop", "username", "shared",
                                           nullptr))
        << (error ? error->message : "");
    SecretServiceKeyStore store;
    // The store finds the entry by its attributes despite the other schema name, and it replaces
    // and deletes that same item.
    EXPECT_EQ(store.get("shared").value(), "from elsewhere");
    ASSERT_TRUE(store.set("shared", "replaced").has_value());
    EXPECT_EQ(store.get("shared").value(), "replaced");
    ASSERT_TRUE(store.delete_entry("shared").has_value());
    EXPECT_EQ(store.get("shared").value(), std::nullopt);
}

TEST(SecretServiceKeyStore, NulInsideATextIsRefusedNotCut) {
    SecretServiceKeyStore store;
    // The text is three bytes with a NUL in the middle; storing it must fail instead of keeping
    // only "a".
    auto written = store.set("nul", std::string("a\0b", 3));
    ASSERT_FALSE(written.has_value());
    // The refused write left no entry behind.
    EXPECT_EQ(store.get("nul").value(), std::nullopt);
}

}  // namespace
