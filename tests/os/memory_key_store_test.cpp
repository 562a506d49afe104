// The memory store keeps the key-store contract, and its failure switches
// and text limit work as the tests that use it expect.

#include <gtest/gtest.h>

#include "os/key_store_contract.hpp"
#include "os/memory_key_store.hpp"

namespace {

// Runs every contract case against a MemoryKeyStore.
class MemoryStoreContract : public testing::TestWithParam<key_store_contract::Case> {};

TEST_P(MemoryStoreContract, Holds) {
    os::MemoryKeyStore store;
    // The plant callback uses put, which stores the bytes without the UTF-8 check that set makes.
    GetParam().run(store, "contract:",
                   [&](const std::string& entry, const std::string& bytes) { store.put(entry, bytes); });
}

// Naming each instance after its case makes failures readable, and the case names are valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(KeyStore, MemoryStoreContract, testing::ValuesIn(key_store_contract::cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryKeyStore, FailureSwitchHitsOneOperationOnOneEntry) {
    os::MemoryKeyStore store;
    // A failure switch matches one operation and one entry. Here a set on "index" fails, while a
    // set on another entry and a get on "index" still work.
    store.fail(os::MemoryKeyStore::Operation::Set, "index", "Platform failure: full");
    EXPECT_EQ(store.set("index", "x").error().message, "Platform failure: full");
    EXPECT_TRUE(store.set("other", "x").has_value());
    EXPECT_TRUE(store.get("index").has_value());
    // clear_failures removes every switch, and the set works again.
    store.clear_failures();
    EXPECT_TRUE(store.set("index", "x").has_value());

    store.fail(os::MemoryKeyStore::Operation::Get, "index", "Platform failure: locked");
    EXPECT_EQ(store.get("index").error().message, "Platform failure: locked");
    // The Get switch also covers get_lossy on the same entry.
    EXPECT_EQ(store.get_lossy("index").error().message, "Platform failure: locked");
    EXPECT_EQ(store.get_lossy("other").value(), "x");
}

TEST(MemoryKeyStore, LimitRefusesLongerTextsAndKeepsTheOldOne) {
    os::MemoryKeyStore store;
    // The limit is inclusive. Exactly 4 bytes are accepted and 5 bytes are refused with the
    // configured message.
    store.limit_text(4, "too long");
    ASSERT_TRUE(store.set("e", "1234").has_value());
    EXPECT_EQ(store.set("e", "12345").error().message, "too long");
    EXPECT_EQ(store.get("e").value(), "1234");
}

}  // namespace
