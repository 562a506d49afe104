/*
 * A shared set of tests that any KeyStore can be run against. cases() returns named lambdas. Each
 * lambda works on one store, on entry names built from a prefix, and on a Plant callback that
 * writes raw bytes without going through set. The helpers read and write record a failed call as a
 * test failure, so each case can focus on values. Together the cases define the contract: get and
 * set, delete, handling of NUL bytes, how data that is not UTF-8 is refused or read lossily, and
 * the rule that set refuses text that is not UTF-8.
 */
#pragma once

// The contract every key store keeps, as a table of cases any store can be
// run against. Each case works only on entry names that start with the
// prefix it is given, so runs against a shared store do not meet.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "os/key_store.hpp"

namespace key_store_contract {

// Puts raw bytes into an entry behind the store's back, as another program
// could: the entry then holds exactly these bytes.
using Plant = std::function<void(const std::string& entry, const std::string& bytes)>;

struct Case {
    const char* name;
    void (*run)(os::KeyStore& store, const std::string& prefix, const Plant& plant);

    // Lets gtest print a case by its name instead of dumping the function pointer.
    friend std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }
};

inline std::optional<std::string> read(os::KeyStore& store, const std::string& entry) {
    auto text = store.get(entry);
    EXPECT_TRUE(text.has_value()) << entry << ": " << text.error().message;
    // When the call fails, the failure has already been recorded, and nullopt is returned so the
    // caller's comparison can still run.
    return text.value_or(std::nullopt);
}

inline void write(os::KeyStore& store, const std::string& entry, const std::string& text) {
    auto written = store.set(entry, text);
    // ASSERT returns only from this helper. The calling case keeps running after a failed write.
    ASSERT_TRUE(written.has_value()) << entry << ": " << written.error().message;
}

inline std::vector<Case> cases() {
    return {
        {"NeverWrittenReadsAsNone",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             // An entry that was never written is a successful get whose value is empty, not an
             // error.
             EXPECT_EQ(read(store, prefix + "never"), std::nullopt);
         }},
        {"DeletingAMissingEntrySucceeds",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             // Deleting an entry that does not exist still counts as success, so delete can be
             // called more than once.
             auto deleted = store.delete_entry(prefix + "never");
             EXPECT_TRUE(deleted.has_value()) << deleted.error().message;
         }},
        {"WrittenTextReadsBack",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             // An ordinary ASCII text of the length a stored key might have must come back byte
             // for byte.
             write(store, prefix + "key", "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=");
             EXPECT_EQ(read(store, prefix + "key"), "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=");
         }},
        {"SecondWriteReplaces",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             write(store, prefix + "key", "first");
             write(store, prefix + "key", "second");
             EXPECT_EQ(read(store, prefix + "key"), "second");
         }},
        {"DeleteRemoves",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             write(store, prefix + "key", "text");
             ASSERT_TRUE(store.delete_entry(prefix + "key").has_value());
             EXPECT_EQ(read(store, prefix + "key"), std::nullopt);
             // A second delete of the same entry also succeeds.
             EXPECT_TRUE(store.delete_entry(prefix + "key").has_value());
         }},
        {"AnyTextIsKeptUnchanged",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             // The text mixes separators, quotes, a backslash, non-ASCII UTF-8 bytes and 1200 'z'
             // characters. Any quoting, escaping or length cap in a store would change it.
             const std::string text = " a,b;c \xC3\xA9\xF0\x9F\x94\x91 \"quoted\" \\ " + std::string(1200, 'z');
             write(store, prefix + "text", text);
             EXPECT_EQ(read(store, prefix + "text"), text);
         }},
        {"EntriesAreIndependentAndNamesExact",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             write(store, prefix + "a", "A");
             write(store, prefix + "A", "upper");
             write(store, prefix + "b", "B");
             ASSERT_TRUE(store.delete_entry(prefix + "a").has_value());
             EXPECT_EQ(read(store, prefix + "a"), std::nullopt);
             EXPECT_EQ(read(store, prefix + "A"), "upper");
             EXPECT_EQ(read(store, prefix + "b"), "B");
             // Names are compared exactly. "a" and "A" are different entries, and a trailing space
             // makes another entry.
             EXPECT_EQ(read(store, prefix + "b "), std::nullopt);
         }},
        {"DataThatIsNotUtf8IsRefusedWholeAndReadLossily",
         [](os::KeyStore& store, const std::string& prefix, const Plant& plant) {
             const std::string fffd = "\xEF\xBF\xBD";
             struct Stored {
                 std::string bytes;
                 std::string lossy;
             };
             // Each row pairs planted bytes with what get_lossy must return. Every byte that does
             // not fit is replaced by the text in fffd. In the second row the stray C3 gives one
             // replacement and the "(" is kept. The three-byte surrogate sequence gives three
             // replacements. The NUL in the last row is kept, and only the FE after it is
             // replaced.
             const Stored stored[] = {
                 {"\xFF", fffd},
                 {"key\xC3\x28", "key" + fffd + "("},
                 {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
                 {std::string("a\0\xFE", 3), std::string("a\0", 2) + fffd},
             };
             for (const auto& s : stored) {
                 plant(prefix + "bad", s.bytes);
                 auto text = store.get(prefix + "bad");
                 // get must refuse the whole value rather than return part of it.
                 ASSERT_FALSE(text.has_value()) << ::testing::PrintToString(s.bytes);
                 EXPECT_EQ(text.error().message, os::KEYSTORE_DATA_NOT_TEXT);
                 auto lossy = store.get_lossy(prefix + "bad");
                 ASSERT_TRUE(lossy.has_value()) << lossy.error().message;
                 EXPECT_EQ(*lossy, s.lossy) << ::testing::PrintToString(s.bytes);
             }
             // A write replaces such data.
             write(store, prefix + "bad", "text");
             // A normal set overwrites data that could not be read as text.
             EXPECT_EQ(read(store, prefix + "bad"), "text");
         }},
        {"TextWithANulIsReadWhole",
         [](os::KeyStore& store, const std::string& prefix, const Plant& plant) {
             const std::string text("a\0b", 3);
             plant(prefix + "nul", text);
             // A NUL is valid text, so both get and get_lossy must return all three bytes without
             // cutting the value at the NUL.
             EXPECT_EQ(read(store, prefix + "nul"), text);
             auto lossy = store.get_lossy(prefix + "nul");
             ASSERT_TRUE(lossy.has_value()) << lossy.error().message;
             EXPECT_EQ(*lossy, text);
         }},
        {"LossyReadOfTextIsTheText",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             auto missing = store.get_lossy(prefix + "never");
             ASSERT_TRUE(missing.has_value()) << missing.error().message;
             // For a missing entry, get_lossy gives an empty value, just as get does.
             EXPECT_EQ(*missing, std::nullopt);
             write(store, prefix + "text", "plain \xC3\xA9");
             auto lossy = store.get_lossy(prefix + "text");
             ASSERT_TRUE(lossy.has_value()) << lossy.error().message;
             EXPECT_EQ(*lossy, "plain \xC3\xA9");
         }},
        {"TextThatIsNotUtf8IsNotWritten",
         [](os::KeyStore& store, const std::string& prefix, const Plant&) {
             write(store, prefix + "key", "kept");
             auto written = store.set(prefix + "key", "\xC3\x28");
             ASSERT_FALSE(written.has_value());
             EXPECT_EQ(written.error().message, os::KEYSTORE_TEXT_NOT_UTF8);
             // A refused set leaves the previous value in place.
             EXPECT_EQ(read(store, prefix + "key"), "kept");
         }},
    };
}

}  // namespace key_store_contract
