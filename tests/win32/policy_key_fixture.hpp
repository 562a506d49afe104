#pragma once

// Writes raw values under the machine policy key, and removes the key before
// and after each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/win32/handles.hpp"
#include "os/win32/policy_registry.hpp"
#include "os/win32/windows_api.hpp"

namespace kv_win32_test {

// The UTF-16 units of `units` as little-endian bytes, nothing appended.
inline std::vector<std::uint8_t> utf16_bytes(const std::wstring& units) {
    std::vector<std::uint8_t> out;
    for (wchar_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
    }
    return out;
}

class PolicyKeyTest : public testing::Test {
protected:
    void SetUp() override { remove_key(); }
    void TearDown() override { remove_key(); }

    static void remove_key() {
        const LSTATUS status = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, os::win32::kPolicyKeyPath);
        ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
    }

    static void create_key() { (void)open_key(); }

    static void write_raw(const std::wstring& name, DWORD type, const std::vector<std::uint8_t>& data) {
        const auto key = open_key();
        ASSERT_TRUE(key);
        const LSTATUS status = ::RegSetValueExW(key.get(), name.c_str(), 0, type,
                                                data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    // A text value as the registry editor stores it: with its terminator.
    static void write_text(const std::wstring& name, DWORD type, const std::wstring& text) {
        write_raw(name, type, utf16_bytes(text + L'\0'));
    }

private:
    static os::win32::UniqueRegKey open_key() {
        HKEY key = nullptr;
        const LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, os::win32::kPolicyKeyPath, 0, nullptr, 0,
                                                 KEY_WRITE, nullptr, &key, nullptr);
        EXPECT_EQ(status, ERROR_SUCCESS);
        return os::win32::UniqueRegKey(status == ERROR_SUCCESS ? key : nullptr);
    }
};

}  // namespace kv_win32_test
