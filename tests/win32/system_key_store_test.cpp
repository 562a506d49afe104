/*
 * Tests the Windows credential store of named text entries. Each entry is a generic credential:
 * its target is the name plus a fixed suffix, its user is the name and its secret is the text as
 * UTF-16. The fixture deletes the entries it uses before and after each test, and it can plant
 * credentials through the credential API to show how the store reads data it did not write.
 * Parameterised suites probe each side of the size limit; other tests cover name limits, invalid
 * text, lossy reads and the debug log.
 */
#include "os/win32/system_key_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "capturing_logger.hpp"
#include "os/system_key_store.hpp"
#include "os/win32/handles.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

constexpr char kEntry[] = "kv-test-entry";
// The entry name as the credential API sees it, with the store's suffix appended.
constexpr wchar_t kTarget[] = L"kv-test-entry.kestrelvane-desktop";

// Each test starts without the entries it uses.
class SystemKeyStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // Relies on deleting a missing entry succeeding, which a test below checks.
        for (const char* name : {kEntry, "kv-test-other"}) ASSERT_TRUE(store.delete_entry(name));
    }
    // Cleans up the same way, so no entry outlives a test.
    void TearDown() override { SetUp(); }

    // A generic credential under the entry's target, as another program might write it.
    static void write_foreign(const std::vector<std::uint8_t>& blob) {
        std::wstring target = kTarget;
        std::wstring user = L"someone else";
        // Copies the inputs because CREDENTIALW holds non-const pointers to its target, user and
        // blob.
        std::vector<std::uint8_t> data = blob;
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        credential.CredentialBlobSize = static_cast<DWORD>(data.size());
        // An empty blob goes in as null with size 0.
        credential.CredentialBlob = data.empty() ? nullptr : data.data();
        // Differs from the persistence the store itself writes, yet the store still finds the
        // credential by target.
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_TRUE(::CredWriteW(&credential, 0)) << ::GetLastError();
    }

    // The entry's text, or nullopt when missing; a store error fails the test.
    std::optional<std::string> stored(std::string_view name) {
        auto text = store.get(name);
        if (!text) {
            ADD_FAILURE() << "get " << name << ": " << text.error().message;
            // Returns nullopt after flagging the error, so the caller's comparison still runs.
            return std::nullopt;
        }
        return *text;
    }

    SystemKeyStore store;
};

TEST_F(SystemKeyStoreTest, MissingEntryReadsAsNoneAndDeletesAsSuccess) {
    auto text = store.get(kEntry);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, std::nullopt);
    EXPECT_TRUE(store.delete_entry(kEntry));
}

TEST_F(SystemKeyStoreTest, SetGetReplaceDelete) {
    ASSERT_TRUE(store.set(kEntry, "first"));
    EXPECT_EQ(stored(kEntry), "first");
    ASSERT_TRUE(store.set(kEntry, "second"));
    EXPECT_EQ(stored(kEntry), "second");
    ASSERT_TRUE(store.delete_entry(kEntry));
    EXPECT_EQ(stored(kEntry), std::nullopt);
    // A second delete of the same entry also succeeds.
    EXPECT_TRUE(store.delete_entry(kEntry));
}

TEST_F(SystemKeyStoreTest, PlatformStoreIsTheCredentialManager) {
    auto platform = make_system_key_store();
    // The factory must return this class, and its writes land in the same entries as the fixture's
    // store.
    ASSERT_NE(dynamic_cast<SystemKeyStore*>(platform.get()), nullptr);
    ASSERT_TRUE(platform->set(kEntry, "shared"));
    EXPECT_EQ(stored(kEntry), "shared");
}

TEST_F(SystemKeyStoreTest, EntriesAreAddressedByName) {
    ASSERT_TRUE(store.set(kEntry, "mine"));
    ASSERT_TRUE(store.set("kv-test-other", "theirs"));
    ASSERT_TRUE(store.delete_entry("kv-test-other"));
    // Deleting another name leaves this entry untouched.
    EXPECT_EQ(stored(kEntry), "mine");
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct TextCase {
    const char* name;
    std::string text;

    // Prints each case by name instead of its text, which can run to thousands of bytes.
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class StoredText : public SystemKeyStoreTest, public testing::WithParamInterface<TextCase> {};

TEST_P(StoredText, ReadsBackUnchanged) {
    // Empty text, line breaks and characters that take two code units must all read back
    // unchanged.
    ASSERT_TRUE(store.set(kEntry, GetParam().text));
    auto text = store.get(kEntry);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, GetParam().text);
}

// 1280 UTF-16 code units fit; astral characters count two units each.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredText,
    testing::Values(TextCase{"empty", ""}, TextCase{"ascii", "dGhpcyBpcyBhIGtleSBvZiA0NCBjaGFyYWN0ZXJzLi4="},
                    TextCase{"index", "0123456789abcdef0123456789abcdef,fedcba9876543210fedcba9876543210"},
                    TextCase{"non_ascii", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89"},
                    TextCase{"line_feeds", "a\nb\r\nc"},
                    TextCase{"limit_ascii", repeat("k", 1280)},
                    TextCase{"limit_astral", repeat("\xF0\x9F\x8E\x89", 640)}),
    [](const auto& info) { return std::string(info.param.name); });

class OverLimit : public SystemKeyStoreTest, public testing::WithParamInterface<TextCase> {};

TEST_P(OverLimit, IsRefusedAndLeavesTheFormerText) {
    ASSERT_TRUE(store.set(kEntry, "former"));
    // 1281 code units are 2562 bytes, over the 2560 in the message; the astral case is 641 × 2 =
    // 1282 units, the mixed one 640 × 2 + 1 = 1281.
    auto written = store.set(kEntry, GetParam().text);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              "Value of 'password encoded as UTF-16' is longer than the platform limit of 2560 chars");
    // A refused write must leave the former text in place.
    EXPECT_EQ(stored(kEntry), "former");
}

INSTANTIATE_TEST_SUITE_P(Texts, OverLimit,
                         testing::Values(TextCase{"ascii_1281", repeat("k", 1281)},
                                         TextCase{"astral_1282", repeat("\xF0\x9F\x8E\x89", 641)},
                                         TextCase{"mixed_1281", repeat("\xF0\x9F\x8E\x89", 640) + "k"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemKeyStoreTest, WritesAGenericEnterpriseCredential) {
    ASSERT_TRUE(store.set(kEntry, "v\xC3\xA4l"));
    CREDENTIALW* raw = nullptr;
    // Reads the raw credential back to check the exact format the store writes.
    ASSERT_TRUE(::CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &raw)) << ::GetLastError();
    const UniqueCredential credential(raw);
    EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(std::wstring(credential->TargetName), kTarget);
    EXPECT_EQ(std::wstring(credential->UserName), L"kv-test-entry");
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    // UTF-16 little-endian, no terminator.
    const std::vector<std::uint8_t> blob(credential->CredentialBlob,
                                         credential->CredentialBlob + credential->CredentialBlobSize);
    // Three characters become six bytes, two per code unit with the low byte first.
    EXPECT_EQ(blob, (std::vector<std::uint8_t>{'v', 0, 0xE4, 0, 'l', 0}));
}

TEST_F(SystemKeyStoreTest, ForeignCredentialWithTheSameTargetIsTheEntry) {
    write_foreign({'h', 0, 'i', 0});
    // A credential written by another program counts as the entry once its target matches, and set
    // replaces it.
    EXPECT_EQ(stored(kEntry), "hi");
    ASSERT_TRUE(store.set(kEntry, "replaced"));
    EXPECT_EQ(stored(kEntry), "replaced");
}

TEST_F(SystemKeyStoreTest, UndecodableSecretIsAnErrorAndReadsLossily) {
    struct Case {
        std::vector<std::uint8_t> blob;
        std::string lossy;
    };
    const Case cases[] = {
        {{'h', 0, 'i'}, "h\xEF\xBF\xBD"},            // half a code unit at the end
        {{0x00, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},     // an unpaired surrogate
        {{'a', 0, 0x00, 0xDC, 'b'}, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the previous foreign credential under the same target.
        write_foreign(c.blob);
        auto text = store.get(kEntry);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message, "Password data is not valid UTF-8");
        // The strict read refuses the whole blob; the lossy read replaces each bad piece with a
        // replacement character.
        auto lossy = store.get_lossy(kEntry);
        ASSERT_TRUE(lossy) << lossy.error().message;
        EXPECT_EQ(*lossy, c.lossy);
    }
}

TEST_F(SystemKeyStoreTest, LossyReadOfTextIsTheTextAndOfNothingIsNone) {
    auto missing = store.get_lossy(kEntry);
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ(*missing, std::nullopt);
    ASSERT_TRUE(store.set(kEntry, "v\xC3\xA4l"));
    // value_or turns an error into "missing", which then fails the comparison.
    EXPECT_EQ(store.get_lossy(kEntry).value_or(std::nullopt), "v\xC3\xA4l");
}

TEST_F(SystemKeyStoreTest, OverlongEntryNameIsRefusedBeforeAnyCall) {
    // 514 is one over the 513 named in the message; get, set and delete are all refused before any
    // credential call.
    auto text = store.get(std::string(514, 'n'));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "Value of 'user' is longer than the platform limit of 513 chars");
    auto written = store.set(std::string(514, 'n'), "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "Value of 'user' is longer than the platform limit of 513 chars");
    EXPECT_FALSE(store.delete_entry(std::string(514, 'n')));
}

// Opened only: Wine keeps each credential under a registry key named after its
// target, so it cannot write targets much over 240 characters, while Windows
// takes user names up to the limit.
TEST_F(SystemKeyStoreTest, LongestEntryNameOpens) {
    const std::string name(513, 'n');
    // Only opens, so the longest name is checked without storing a credential under it.
    auto entry = open_credential_entry(name);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->user(), name);
    EXPECT_EQ(entry->target(), name + ".kestrelvane-desktop");
}

TEST_F(SystemKeyStoreTest, TextThatIsNotUtf8IsRefused) {
    auto written = store.set(kEntry, "\xFF\xFE");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "Value of 'password' is invalid: not valid UTF-8");
    // A refused write stores nothing.
    EXPECT_EQ(stored(kEntry), std::nullopt);
}

TEST_F(SystemKeyStoreTest, OperationsWriteDebugRecordsOfTheStore) {
    kv_win32_test::ScopedCapture capture;
    ASSERT_TRUE(store.set(kEntry, "secret text"));
    ASSERT_TRUE(store.get(kEntry));
    ASSERT_TRUE(store.delete_entry(kEntry));

    std::vector<std::string> messages;
    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.level, support::log::Level::Debug);
        EXPECT_EQ(record.target, "os::credential_store");
        // The secret text must never appear in a record.
        EXPECT_EQ(record.message.find("secret text"), std::string::npos) << record.message;
        messages.push_back(record.message);
    }
    const std::string entry = "generic credential 'kv-test-entry.kestrelvane-desktop' of user 'kv-test-entry'";
    // Each operation builds its entry anew, so the two creation records come before each set, get
    // and delete.
    const std::vector<std::string> expected = {
        "creating entry with service kestrelvane-desktop, user kv-test-entry",
        "create entry wrapping " + entry,
        "set password for entry " + entry,
        "creating entry with service kestrelvane-desktop, user kv-test-entry",
        "create entry wrapping " + entry,
        "get password from entry " + entry,
        "creating entry with service kestrelvane-desktop, user kv-test-entry",
        "create entry wrapping " + entry,
        "delete entry " + entry,
    };
    EXPECT_EQ(messages, expected);
}

}  // namespace
}  // namespace os::win32
