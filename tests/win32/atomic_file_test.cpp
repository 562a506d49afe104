/*
 * Tests replace_file_atomically on Windows. Each test gets an empty folder under the temporary
 * directory, named after the process id. It writes through the function, then checks the content
 * read back and the entries left in the folder. The success test rewrites one file with shorter
 * and then longer content. The failure test checks that the error message carries a system code in
 * "(os error N)" form.
 */
#include "os/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "os/win32/windows_api.hpp"

namespace os {
namespace {

// Reads the whole file as bytes: binary mode keeps line endings untranslated, so sizes and
// contents compare exactly.
std::string slurp_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AtomicFile : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / (L"kv-atomic-" + std::to_wstring(::GetCurrentProcessId()));
        // Clearing first removes leftovers of an earlier run that had the same process id.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::size_t files_in_folder() const {
        // Counts only the folder's direct entries; a temporary file left behind by a replace would
        // raise the count above one.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    std::filesystem::path folder;
};

TEST_F(AtomicFile, CreatesAndThenReplacesTheFileWhole) {
    const auto file = folder / L"install-id";
    ASSERT_TRUE(replace_file_atomically(file, "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(slurp_file(file), "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(replace_file_atomically(file, "x"));
    EXPECT_EQ(slurp_file(file), "x");
    // 3 << 20 is 3145728 bytes, far more than the earlier content, so a partial write would show
    // in the size.
    ASSERT_TRUE(replace_file_atomically(file, std::string(3 << 20, 'z')));
    EXPECT_EQ(std::filesystem::file_size(file), 3u << 20);
    EXPECT_EQ(files_in_folder(), 1u) << "no temporary file is left";
}

TEST_F(AtomicFile, AFailureLeavesTheOldContentAndNoTemporaryFile) {
    // A folder in the file's place cannot be replaced by a file.
    const auto taken = folder / L"install-id";
    std::filesystem::create_directories(taken);
    auto replaced = replace_file_atomically(taken, "new");
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().message.find("(os error "), std::string::npos) << replaced.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    // The only entry is the blocking folder itself.
    EXPECT_EQ(files_in_folder(), 1u);

    // The parent folder does not exist, so the call fails and its message must end with the system
    // code 3.
    auto missing = replace_file_atomically(folder / L"no-such-folder" / L"install-id", "new");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.ends_with("(os error 3)")) << missing.error().message;
}

}  // namespace
}  // namespace os
