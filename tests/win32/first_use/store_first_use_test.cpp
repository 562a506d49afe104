// A process of its own: the first store operation of a process installs the
// Credential Manager as the store, and no later operation does again.

#include <gtest/gtest.h>

#include "../capturing_logger.hpp"
#include "os/win32/system_key_store.hpp"

namespace os::win32 {
namespace {

constexpr char kInstalled[] =
    "setting the default credential store to Windows Credential Manager (target: <entry>.<service>)";

TEST(StoreFirstUse, FirstOperationInstallsTheStoreOnce) {
    kv_win32_test::ScopedCapture capture;
    SystemKeyStore first;
    ASSERT_TRUE(first.delete_entry("kv-test-first-use"));
    SystemKeyStore second;
    ASSERT_TRUE(second.set("kv-test-first-use", "x"));
    ASSERT_TRUE(second.get("kv-test-first-use"));
    ASSERT_TRUE(first.delete_entry("kv-test-first-use"));

    const auto records = capture.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().message, kInstalled);
    int installs = 0;
    for (const auto& record : records) installs += record.message == kInstalled;
    EXPECT_EQ(installs, 1);
}

}  // namespace
}  // namespace os::win32
