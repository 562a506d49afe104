#pragma once

// The contract every key store keeps, as a table of cases any store can be
// run against. Each case works only on entry names that start with the
// prefix it is given, so runs against a shared store do not meet.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "os/key_store.hpp"

namespace key_store_contract {

struct Case {
    const char* name;
    void (*run)(os::KeyStore& store, const std::string& prefix);

    friend std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }
};

inline std::optional<std::string> read(os::KeyStore& store, const std::string& entry) {
    auto text = store.get(entry);
    EXPECT_TRUE(text.has_value()) << entry << ": " << text.error().message;
    return text.value_or(std::nullopt);
}

inline void write(os::KeyStore& store, const std::string& entry, const std::string& text) {
    auto written = store.set(entry, text);
    ASSERT_TRUE(written.has_value()) << entry << ": " << written.error().message;
}

inline std::vector<Case> cases() {
    return {
        {"NeverWrittenReadsAsNone",
         [](os::KeyStore& store, const std::string& prefix) { EXPECT_EQ(read(store, prefix + "never"), std::nullopt); }},
        {"DeletingAMissingEntrySucceeds",
         [](os::KeyStore& store, const std::string& prefix) {
             auto deleted = store.delete_entry(prefix + "never");
             EXPECT_TRUE(deleted.has_value()) << deleted.error().message;
         }},
        {"WrittenTextReadsBack",
         [](os::KeyStore& store, const std::string& prefix) {
             write(store, prefix + "key", "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=");
             EXPECT_EQ(read(store, prefix + "key"), "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=");
         }},
        {"SecondWriteReplaces",
         [](os::KeyStore& store, const std::string& prefix) {
             write(store, prefix + "key", "first");
             write(store, prefix + "key", "second");
             EXPECT_EQ(read(store, prefix + "key"), "second");
         }},
        {"DeleteRemoves",
         [](os::KeyStore& store, const std::string& prefix) {
             write(store, prefix + "key", "text");
             ASSERT_TRUE(store.delete_entry(prefix + "key").has_value());
             EXPECT_EQ(read(store, prefix + "key"), std::nullopt);
             EXPECT_TRUE(store.delete_entry(prefix + "key").has_value());
         }},
        {"AnyTextIsKeptUnchanged",
         [](os::KeyStore& store, const std::string& prefix) {
             const std::string text = " a,b;c \xC3\xA9\xF0\x9F\x94\x91 \"quoted\" \\ " + std::string(1200, 'z');
             write(store, prefix + "text", text);
             EXPECT_EQ(read(store, prefix + "text"), text);
         }},
        {"EntriesAreIndependentAndNamesExact",
         [](os::KeyStore& store, const std::string& prefix) {
             write(store, prefix + "a", "A");
             write(store, prefix + "A", "upper");
             write(store, prefix + "b", "B");
             ASSERT_TRUE(store.delete_entry(prefix + "a").has_value());
             EXPECT_EQ(read(store, prefix + "a"), std::nullopt);
             EXPECT_EQ(read(store, prefix + "A"), "upper");
             EXPECT_EQ(read(store, prefix + "b"), "B");
             EXPECT_EQ(read(store, prefix + "b "), std::nullopt);
         }},
    };
}

}  // namespace key_store_contract
