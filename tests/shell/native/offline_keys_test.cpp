// Offline keys over the memory store: profile ids, the index, and what is
// left behind when a store step fails.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "os/memory_key_store.hpp"
#include "shell/native/native_fakes.hpp"
#include "shell/native/offline_keys.hpp"
#include "support/base64.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::shell::native {
namespace {

using Entries = std::map<std::string, std::string, std::less<>>;
using Op = os::MemoryKeyStore::Operation;

// A valid id whose last two digits are `n` in hex.
std::string profile(int n) {
    // 28 fixed digits, then "00", then the low byte of n as two hex digits, giving 32 characters.
    // For example, profile(38) ends in "0026". Values above 255 wrap.
    static const char* kDigits = "0123456789abcdef";
    std::string id = "5f3c9a0b7d1e4c2a8b6f0e9d3c7a";
    id += "00";
    id += kDigits[(n >> 4) & 15];
    id += kDigits[n & 15];
    return id;
}

// The store key under which a profile's offline key is kept.
std::string key_entry(const std::string& id) { return "offline-key:" + id; }

class OfflineKeysTest : public testing::Test {
protected:
    // Records a test failure and returns "" when the key cannot be read or made.
    std::string get(const std::string& id) {
        auto key = offline_key_get(store, random, id);
        EXPECT_TRUE(key.has_value()) << key.error().message;
        return key.value_or("");
    }

    os::MemoryKeyStore store;
    native_test::ScriptedRandom random;
};

class ProfileIdCheck : public testing::TestWithParam<std::pair<std::string, bool>> {};

// Only exactly 32 lower-case hex characters pass. The cases reject 31 or 33 characters, an
// upper-case letter, spaces at either end, 'g', a two-byte non-ASCII character that brings the
// length to 32 bytes, and the empty string.
TEST_P(ProfileIdCheck, AcceptsOnly32LowerCaseHexBytes) {
    EXPECT_EQ(is_valid_profile_id(GetParam().first), GetParam().second) << GetParam().first;
}

// param_names::readable turns each id into a usable test name.
INSTANTIATE_TEST_SUITE_P(
    OfflineKeys, ProfileIdCheck,
    testing::Values(std::pair{std::string("0123456789abcdef0123456789abcdef"), true},
                    std::pair{std::string("0123456789abcdef0123456789abcde"), false},
                    std::pair{std::string("0123456789abcdef0123456789abcdef0"), false},
                    std::pair{std::string("0123456789Abcdef0123456789abcdef"), false},
                    std::pair{std::string(" 123456789abcdef0123456789abcdef"), false},
                    std::pair{std::string("0123456789abcdef0123456789abcde "), false},
                    std::pair{std::string("0123456789abcdef0123456789abcdeg"), false},
                    std::pair{std::string("0123456789abcdef0123456789abcd\xc3\xa9"), false},
                    std::pair{std::string(), false}),
    [](const auto& info) { return param_names::readable(info.param.first); });

// An invalid id is refused before anything else happens: the preset index "x" is left untouched
// and no random bytes are drawn.
TEST_F(OfflineKeysTest, InvalidIdTouchesNothing) {
    store.put("offline-key-index", "x");
    for (const std::string bad : {"0123456789abcdef0123456789abcdeF", "", "0123456789abcdef0123456789abcdef "}) {
        EXPECT_EQ(offline_key_get(store, random, bad).error().message, "invalid profile id");
        EXPECT_EQ(offline_key_destroy(store, bad).error().message, "invalid profile id");
    }
    EXPECT_EQ(store.entries(), (Entries{{"offline-key-index", "x"}}));
    EXPECT_EQ(random.fills(), 0);
}

// The first get draws 32 bytes, which encode to 44 standard base64 characters ending in one "=".
// It stores the key and an index holding only this id. The second get returns the same key without
// drawing again.
TEST_F(OfflineKeysTest, FirstGetCreatesIndexesAndKeepsTheKey) {
    std::vector<std::uint8_t> bytes(32, 0xFB);
    random.queue_bytes(bytes);
    const std::string key = get(profile(1));
    EXPECT_EQ(key, support::base64_encode(bytes));
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(key.back(), '=');
    EXPECT_EQ(get(profile(1)), key);
    EXPECT_EQ(store.entries(), (Entries{{key_entry(profile(1)), key}, {"offline-key-index", profile(1)}}));
    EXPECT_EQ(random.fills(), 1);
}

// The index is a comma-separated list that grows at the end, in the order profiles first got keys.
TEST_F(OfflineKeysTest, IndexListsProfilesInCreationOrder) {
    get(profile(2));
    get(profile(1));
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(2) + "," + profile(1));
}

// A stored value is returned as it is, without being checked. It is still added to the index, and
// no random bytes are drawn.
TEST_F(OfflineKeysTest, ExistingEntryIsAnsweredAsStored) {
    store.put(key_entry(profile(3)), "not a key at all");
    EXPECT_EQ(get(profile(3)), "not a key at all");
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(3));  // listed, so destroy-all reaches it
    EXPECT_EQ(random.fills(), 0);
}

// If the index already lists the id, the index is not rewritten, even when it contains empty and
// repeated parts.
TEST_F(OfflineKeysTest, ListedProfileWithoutKeyGetsANewKeyAndTheIndexStays) {
    const std::string index = profile(4) + ",," + profile(4);
    store.put("offline-key-index", index);
    get(profile(4));
    EXPECT_EQ(store.entries().at("offline-key-index"), index);
}

// Reading keeps only valid ids. The empty part, the id with a leading space, the 31-digit id
// ending in "A" and "junk" are all left out. Both a destroy of an id that is not listed and a get
// of a new id write the index back in its cleaned form.
TEST_F(OfflineKeysTest, DirtyIndexIsReadCleanAndRewrittenClean) {
    store.put("offline-key-index", "," + profile(1) + ", " + profile(2) + "," + profile(3).substr(0, 31) + "A," +
                                       profile(4) + ",junk");
    auto ids = read_key_index(store);
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(*ids, (std::vector<std::string>{profile(1), profile(4)}));

    ASSERT_TRUE(offline_key_destroy(store, profile(9)).has_value());
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1) + "," + profile(4));

    store.put("offline-key-index", profile(1) + ",,");
    get(profile(5));
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1) + "," + profile(5));
}

// A get for a listed id leaves the repeats alone, and a new id is appended after them. Destroying
// an id removes every copy of it. Destroy-all copes with an id listed twice and still empties the
// store.
TEST_F(OfflineKeysTest, RepeatedIdsInTheIndex) {
    store.put("offline-key-index", profile(1) + "," + profile(1));
    store.put(key_entry(profile(1)), "k1");
    get(profile(1));
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1) + "," + profile(1));
    get(profile(2));
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1) + "," + profile(1) + "," + profile(2));
    ASSERT_TRUE(offline_key_destroy(store, profile(1)).has_value());
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(2));

    store.put("offline-key-index", profile(2) + "," + profile(2));
    ASSERT_TRUE(offline_key_destroy_all(store).has_value());
    EXPECT_TRUE(store.entries().empty());
}

// Removing the last id deletes the index entry instead of leaving it empty. Destroying an id that
// has no key succeeds.
TEST_F(OfflineKeysTest, DestroyOfTheLastIdDeletesTheIndex) {
    get(profile(1));
    ASSERT_TRUE(offline_key_destroy(store, profile(1)).has_value());
    EXPECT_TRUE(store.entries().empty());
    ASSERT_TRUE(offline_key_destroy(store, profile(1)).has_value());  // nothing there: fine
}

// The new key comes from a fresh random fill, and the id goes to the end of the index again.
TEST_F(OfflineKeysTest, NewKeyAfterDestroyDiffersAndIsAppendedAgain) {
    const std::string first = get(profile(1));
    get(profile(2));
    ASSERT_TRUE(offline_key_destroy(store, profile(1)).has_value());
    const std::string second = get(profile(1));
    EXPECT_NE(first, second);
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(2) + "," + profile(1));
}

// With no index, destroy-all reaches nothing: it succeeds and leaves the unlisted key in place.
TEST_F(OfflineKeysTest, DestroyAllWithoutIndexSucceeds) {
    store.put(key_entry(profile(1)), "unlisted");
    ASSERT_TRUE(offline_key_destroy_all(store).has_value());
    EXPECT_EQ(store.entries(), (Entries{{key_entry(profile(1)), "unlisted"}}));
}

// Keys are deleted in index order, and the first failure stops the run. Profile 1 is gone,
// profiles 2 and 3 remain, and the index is kept so a retry can still reach them.
TEST_F(OfflineKeysTest, DestroyAllStopsAtTheFirstFailureAndKeepsTheIndex) {
    for (int i = 1; i <= 3; ++i) get(profile(i));
    const std::string index = store.entries().at("offline-key-index");
    store.fail(Op::Delete, key_entry(profile(2)), "Platform failure: denied");
    auto result = offline_key_destroy_all(store);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Platform failure: denied");
    auto left = store.entries();
    EXPECT_EQ(left.count(key_entry(profile(1))), 0u);
    EXPECT_EQ(left.count(key_entry(profile(2))), 1u);
    EXPECT_EQ(left.count(key_entry(profile(3))), 1u);
    EXPECT_EQ(left.at("offline-key-index"), index);
}

// If the index cannot be read, nothing is deleted.
TEST_F(OfflineKeysTest, DestroyAllWithAnUnreadableIndexDeletesNothing) {
    get(profile(1));
    const Entries before = store.entries();
    store.fail(Op::Get, "offline-key-index", "Platform failure: locked");
    EXPECT_EQ(offline_key_destroy_all(store).error().message, "Platform failure: locked");
    EXPECT_EQ(store.entries(), before);
}

// An index whose data is not text (damaged, or written by another program)
// must not block destroy-all, and with it every new key, for good.
class DamagedIndexTest : public OfflineKeysTest {
protected:
    // Creates four keys, then overwrites the index with bytes that are not valid text around and
    // inside some of the ids.
    void SetUp() override {
        for (int i = 1; i <= 4; ++i) get(profile(i));
        // 1 and 3 stay readable; 2 sits in the damaged part; 4 is not listed.
        store.put("offline-key-index", profile(1) + ",\xFF\xFE," + profile(2) + "\xC3," + profile(3));
    }
};

// A new key is refused and nothing is stored for it, while the listed profile 1 is still answered.
// Destroy-all deletes the keys for profiles 1 and 3 and the index, then reports the not-text
// error, leaving only the keys for profiles 2 and 4. With no index left, the next destroy-all
// succeeds and a new key starts a fresh index.
TEST_F(DamagedIndexTest, DestroyAllDeletesTheKeysItStillListsAndTheIndexThenReports) {
    // Until then a new key cannot be listed, so none is kept; an existing one is answered.
    EXPECT_EQ(offline_key_get(store, random, profile(5)).error().message, os::KEYSTORE_DATA_NOT_TEXT);
    EXPECT_EQ(store.entries().count(key_entry(profile(5))), 0u);
    EXPECT_EQ(offline_key_get(store, random, profile(1)).value_or(""), store.entries().at(key_entry(profile(1))));

    auto result = offline_key_destroy_all(store);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, os::KEYSTORE_DATA_NOT_TEXT);
    auto left = store.entries();
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(left.count(key_entry(profile(2))), 1u);
    EXPECT_EQ(left.count(key_entry(profile(4))), 1u);

    ASSERT_TRUE(offline_key_destroy_all(store).has_value());
    get(profile(5));
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(5));
}

// Profile 1 is deleted before the failing delete of profile 3, and the index stays. Once failures
// are cleared, destroy-all deletes profile 3's key and the index but still reports the not-text
// error.
TEST_F(DamagedIndexTest, AFailedDeleteStopsAndKeepsTheIndex) {
    const std::string index = store.entries().at("offline-key-index");
    store.fail(Op::Delete, key_entry(profile(3)), "Platform failure: denied");
    EXPECT_EQ(offline_key_destroy_all(store).error().message, "Platform failure: denied");
    auto left = store.entries();
    EXPECT_EQ(left.count(key_entry(profile(1))), 0u);
    EXPECT_EQ(left.count(key_entry(profile(3))), 1u);
    EXPECT_EQ(left.at("offline-key-index"), index);

    store.clear_failures();
    EXPECT_EQ(offline_key_destroy_all(store).error().message, os::KEYSTORE_DATA_NOT_TEXT);
    EXPECT_EQ(store.entries().count(key_entry(profile(3))), 0u);
    EXPECT_EQ(store.entries().count("offline-key-index"), 0u);
}

// A failed key delete leaves the id in the index, so the key stays reachable.
TEST_F(OfflineKeysTest, DestroyFailureOfTheKeyLeavesTheIndex) {
    get(profile(1));
    store.fail(Op::Delete, key_entry(profile(1)), "Platform failure: denied");
    EXPECT_EQ(offline_key_destroy(store, profile(1)).error().message, "Platform failure: denied");
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1));
}

// Randomness is drawn before anything is written, so its failure leaves the store empty.
TEST_F(OfflineKeysTest, RandomFailureStoresNothing) {
    random.queue_failure();
    EXPECT_EQ(offline_key_get(store, random, profile(1)).error().message, "system randomness unavailable");
    EXPECT_TRUE(store.entries().empty());
}

// When the key write fails, neither the key nor an index is written.
TEST_F(OfflineKeysTest, KeyWriteFailureStoresNothing) {
    store.fail(Op::Set, key_entry(profile(1)), "Platform failure: full");
    EXPECT_EQ(offline_key_get(store, random, profile(1)).error().message, "Platform failure: full");
    EXPECT_TRUE(store.entries().empty());
}

// A key is never left stored but unlisted: when the index step fails after
// the key was written, the key is removed again.
struct IndexFailure {
    // Gives the generated test its name.
    const char* name;
    // The store operation on the index that is made to fail.
    Op operation;
};

class IndexStepFailure : public OfflineKeysTest, public testing::WithParamInterface<IndexFailure> {};

// Whether reading or writing the index fails, the new key is removed again, so the store matches
// its state before the call.
TEST_P(IndexStepFailure, RemovesTheNewKeyAndAnswersTheError) {
    get(profile(1));
    const Entries before = store.entries();
    store.fail(GetParam().operation, "offline-key-index", "Platform failure: index");
    auto result = offline_key_get(store, random, profile(2));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Platform failure: index");
    EXPECT_EQ(store.entries(), before);

    // Once the store works again, the profile gets a key that is listed.
    store.clear_failures();
    get(profile(2));
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1) + "," + profile(2));
    ASSERT_TRUE(offline_key_destroy_all(store).has_value());
    EXPECT_TRUE(store.entries().empty());
}

// One instance per failing index operation, named after it.
INSTANTIATE_TEST_SUITE_P(OfflineKeys, IndexStepFailure,
                         testing::Values(IndexFailure{"IndexRead", Op::Get}, IndexFailure{"IndexWrite", Op::Set}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the index write fails and removing the new key fails too, the key is
// left stored but unlisted. It is listed before it is ever handed out, so
// destroy-all still reaches it.
TEST_F(OfflineKeysTest, KeyLeftUnlistedByADoubleFailureIsListedBeforeItIsAnswered) {
    get(profile(1));
    store.fail(Op::Set, "offline-key-index", "Platform failure: index");
    store.fail(Op::Delete, key_entry(profile(2)), "Platform failure: denied");
    // The index write fails, and the key's removal is refused too, so the key stays stored.
    EXPECT_EQ(offline_key_get(store, random, profile(2)).error().message, "Platform failure: index");
    ASSERT_EQ(store.entries().count(key_entry(profile(2))), 1u);
    const std::string left = store.entries().at(key_entry(profile(2)));

    // While the index still cannot take it, the key is not answered.
    EXPECT_EQ(offline_key_get(store, random, profile(2)).error().message, "Platform failure: index");
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1));

    store.clear_failures();
    // Once the store works, the leftover key is returned instead of a new one, and it is appended
    // to the index.
    EXPECT_EQ(get(profile(2)), left);
    EXPECT_EQ(store.entries().at("offline-key-index"), profile(1) + "," + profile(2));
    ASSERT_TRUE(offline_key_destroy_all(store).has_value());
    EXPECT_TRUE(store.entries().empty());
}

// A key whose index entry is not text is answered only when the readable part
// of the index lists it, as that is all destroy-all can still reach.
TEST_F(DamagedIndexTest, ExistingKeyIsAnsweredOnlyWhenTheReadablePartListsIt) {
    // Profile 3 lies in the readable part of the index and is answered. Profile 2 lies in the
    // damaged part, and profile 4 is not listed; both are refused, and profile 4's key is left in
    // place.
    EXPECT_EQ(offline_key_get(store, random, profile(3)).value_or(""), store.entries().at(key_entry(profile(3))));
    EXPECT_EQ(offline_key_get(store, random, profile(2)).error().message, os::KEYSTORE_DATA_NOT_TEXT);
    EXPECT_EQ(offline_key_get(store, random, profile(4)).error().message, os::KEYSTORE_DATA_NOT_TEXT);
    EXPECT_EQ(store.entries().count(key_entry(profile(4))), 1u);
}

// The Windows store keeps at most 1280 UTF-16 code units: 38 ids fit in the
// index (1253 characters), 39 do not (1286).
TEST_F(OfflineKeysTest, ThirtyNinthProfileOverflowsTheIndexAndLeavesNoKeyBehind) {
    // limit_text makes the store refuse any text over 1280 units with this message.
    const std::string too_long = "Value of 'password encoded as UTF-16' is longer than the platform limit of 2560 chars";
    store.limit_text(1280, too_long);
    // Profiles 0 through 37 make 38 ids: 38 × 32 characters plus 37 commas gives 1253.
    for (int i = 0; i < 38; ++i) get(profile(i));
    EXPECT_EQ(store.entries().at("offline-key-index").size(), 1253u);

    // The 39th id would make the index 1286 characters, so the write is refused, the new key is
    // removed, and the index is unchanged.
    auto result = offline_key_get(store, random, profile(38));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, too_long);
    EXPECT_EQ(store.entries().count(key_entry(profile(38))), 0u);
    EXPECT_EQ(store.entries().at("offline-key-index").size(), 1253u);

    ASSERT_TRUE(offline_key_destroy_all(store).has_value());
    EXPECT_TRUE(store.entries().empty());
}

}  // namespace
}  // namespace kestrelvane::shell::native
