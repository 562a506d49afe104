/*
 * Checks os::replace_file_atomically. On success the file holds exactly the new bytes with mode
 * 0600, and no other file is left beside it. On failure the folder is unchanged and the error
 * message equals the standard text for the expected errno.
 */
#include "os/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "testing/file_mode.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

// Reads raw bytes; a file that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted so the comparison does not depend on directory order; a one-name result also shows no
// temporary file stayed behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

TEST(ReplaceFileAtomically, WritesTheWholeContentForTheOwnerOnly) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
    };
    // A longer old content would show as a trailing tail if old bytes survived; a shorter one
    // would not.
    for (const auto& c : {Case{"new file", std::nullopt}, Case{"longer old content", std::string(100, 'o')},
                          Case{"shorter old content", std::string("o")}}) {
        SCOPED_TRACE(c.name);
        testing_tls::TempDir dir;
        const auto file = dir.path() / "id";
        if (c.before) {
            std::ofstream(file, std::ios::binary) << *c.before;
            // Starting at 0644 shows that the 0600 checked below is set by the call, not kept from
            // the old file.
            std::filesystem::permissions(file, std::filesystem::perms(0644));
        }
        ASSERT_TRUE(os::replace_file_atomically(file, "0123456789abcdef"));
        EXPECT_EQ(contents(file), "0123456789abcdef");
        EXPECT_EQ(testing_files::mode_bits(file), 0600u);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"id"});
    }
}

TEST(ReplaceFileAtomically, AFailureLeavesTheFolderAsItWas) {
    testing_tls::TempDir dir;
    // A folder in the file's place cannot be renamed over.
    std::filesystem::create_directory(dir.path() / "id");
    std::ofstream(dir.path() / "id" / "inside") << "kept";
    auto replaced = os::replace_file_atomically(dir.path() / "id", "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message, std::error_code(EISDIR, std::generic_category()).message());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"id"});
    EXPECT_EQ(contents(dir.path() / "id" / "inside"), "kept");

    // A missing parent folder fails with ENOENT, and nothing is made.
    auto missing = os::replace_file_atomically(dir.path() / "no-such-folder" / "id", "new");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, std::error_code(ENOENT, std::generic_category()).message());
}

}  // namespace
