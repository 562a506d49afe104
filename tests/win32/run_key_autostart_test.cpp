/*
 * Exercises RunKeyAutostart against the real per-user Run key. It uses a test-only value name that
 * is deleted before and after each test, so a value left by a failed run cannot change the
 * outcome. stored reads the raw value back without going through the class under test, so each
 * test checks the exact type and text written.
 */
#include "os/win32/run_key_autostart.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

constexpr wchar_t kValue[] = L"Kestrelvane Autostart Test";
const std::filesystem::path kProgram = L"C:\\Program Files\\Kestrelvane\\kestrelvane_desktop.exe";

class RunKey : public testing::Test {
protected:
    void SetUp() override { remove(); }
    void TearDown() override { remove(); }

    // The result is ignored, since deleting a value that is absent simply fails.
    static void remove() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKeyPath, kValue); }

    // The value as the system's log-in start reads it: its type and text.
    static std::optional<std::pair<DWORD, std::wstring>> stored() {
        wchar_t data[1024];
        DWORD size = sizeof(data);
        DWORD type = 0;
        // RRF_RT_ANY accepts any type and RRF_NOEXPAND returns expandable text unexpanded, so type
        // and text come back as stored. size is in bytes: 1024 wide characters make 2048 bytes.
        if (::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kValue, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return std::pair{type, std::wstring(data)};
    }

    RunKeyAutostart autostart{"Kestrelvane Autostart Test", kProgram};
};

TEST_F(RunKey, EnableWritesTheQuotedProgramAndNothingElse) {
    ASSERT_TRUE(autostart.enable());
    auto value = stored();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->first, static_cast<DWORD>(REG_SZ));
    // The path is written in quotes because it contains spaces.
    EXPECT_EQ(value->second, L"\"C:\\Program Files\\Kestrelvane\\kestrelvane_desktop.exe\"");
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(RunKey, EachCallActsWhateverTheStateBefore) {
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.disable()) << "disabling what is off succeeds";
    ASSERT_TRUE(autostart.enable());
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true);
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(stored());
    EXPECT_EQ(autostart.is_enabled(), false);
}

TEST_F(RunKey, IsEnabledReadsTheRegistryEveryTime) {
    EXPECT_EQ(autostart.is_enabled(), false);
    const std::wstring elsewhere = L"\"C:\\elsewhere.exe\"";
    // This value is written by other code and names a different program: 18 characters plus the
    // terminator make 38 bytes. is_enabled still reports true, so it checks that the value exists,
    // not where it points.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKeyPath, kValue, REG_SZ, elsewhere.c_str(),
                                static_cast<DWORD>((elsewhere.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(autostart.is_enabled(), true);
    remove();
    EXPECT_EQ(autostart.is_enabled(), false);
}

TEST_F(RunKey, RefusesWhatCannotBeAnEntry) {
    struct Case {
        std::string name;
        std::filesystem::path program;
        std::string error;
    };
    // The third name is the single byte 0xFF, which never occurs in valid UTF-8.
    const Case cases[] = {
        {"", kProgram, "an empty application name cannot name a start-at-log-in entry"},
        {"Kestrelvane Autostart Test", L"kestrelvane_desktop.exe",
         "the program path \"kestrelvane_desktop.exe\" cannot be started at log-in"},
        {"\xFF", kProgram, "text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        RunKeyAutostart refused(c.name, c.program);
        auto enabled = refused.enable();
        ASSERT_FALSE(enabled) << c.name;
        EXPECT_EQ(enabled.error().message, c.error);
    }
    EXPECT_FALSE(stored()) << "nothing was written";
}

}  // namespace
}  // namespace os::win32
