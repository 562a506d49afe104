/*
 * Tests app_data_dir and app_local_data_dir. Each must equal the folder named in APPDATA or
 * LOCALAPPDATA joined with the identifier. Non-ASCII identifiers must be converted from UTF-8 and
 * kept. Text that is not UTF-8 must be refused with a fixed message.
 */
#include "os/known_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace os {
namespace {

// Wine, like Windows, names the roaming and the local folder in APPDATA and
// LOCALAPPDATA as well.
std::filesystem::path folder_from_environment(const wchar_t* name) {
    // _wgetenv gives null for an unset variable; that becomes an empty path, which each test
    // rejects before comparing.
    const wchar_t* folder = _wgetenv(name);
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

std::filesystem::path roaming_folder_from_environment() { return folder_from_environment(L"APPDATA"); }

TEST(AppDataDir, IsTheRoamingFolderJoinedWithTheIdentifier) {
    const auto roaming = roaming_folder_from_environment();
    ASSERT_FALSE(roaming.empty());
    auto folder = app_data_dir("com.example.desktop");
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, roaming / L"com.example.desktop");
    EXPECT_TRUE(std::filesystem::is_directory(roaming));
}

TEST(AppDataDir, KeepsNonAsciiIdentifiers) {
    auto folder = app_data_dir("com.b\xC3\xA9ta.desktop");
    ASSERT_TRUE(folder) << folder.error().message;
    // The UTF-8 bytes C3 A9 are U+00E9, so the wide file name must hold that one character.
    EXPECT_EQ(folder->filename().wstring(), L"com.b\u00E9ta.desktop");
}

TEST(AppDataDir, RefusesAnIdentifierThatIsNotUtf8) {
    auto folder = app_data_dir("com.\xFF");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "text is not valid UTF-8");
}

TEST(AppLocalDataDir, IsTheLocalFolderJoinedWithTheIdentifier) {
    const auto local = folder_from_environment(L"LOCALAPPDATA");
    ASSERT_FALSE(local.empty());
    // The two folders must differ, or the local test would also pass when the roaming folder is
    // returned.
    ASSERT_NE(local, roaming_folder_from_environment());
    auto folder = app_local_data_dir("com.example.desktop");
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, local / L"com.example.desktop");
    auto refused = app_local_data_dir("com.\xFF");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "text is not valid UTF-8");
}

}  // namespace
}  // namespace os
