/*
 * Tests the installer download file and the runner that starts it. InstallerFile::create makes a
 * fresh folder with mode 0700 beneath a given root and an empty file with mode 0700 inside it,
 * named exactly as asked. Text is added with append until close, and after that appends fail. Only
 * the last owner of the file removes the folder, and a move passes that duty on. run_installer
 * starts the closed file with the given arguments and reports success only when the exit status is
 * zero, giving an error message for every other way the program can end.
 */
#include "os/installer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/file_mode.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

// The folder path is saved outside the block so the test can check that it was removed after every
// owner has been destroyed.
TEST(InstallerFile, IsWrittenIntoAPrivateFolderThatGoesWithIt) {
    testing_tls::TempDir temp;
    std::filesystem::path folder;
    {
        auto installer = os::InstallerFile::create(temp.path(), "update-1.2.3");
        ASSERT_TRUE(installer) << installer.error().message;
        folder = installer->folder();
        EXPECT_EQ(folder.parent_path(), temp.path());
        EXPECT_TRUE(folder.filename().string().starts_with("update-"));
        EXPECT_EQ(installer->path(), folder / "update-1.2.3");
        // Both the folder and the file must allow access by the owner only.
        EXPECT_EQ(testing_files::mode_bits(folder), 0700u);
        EXPECT_EQ(testing_files::mode_bits(installer->path()), 0700u);
        ASSERT_TRUE(installer->append("first "));
        ASSERT_TRUE(installer->append("second"));
        ASSERT_TRUE(installer->close());
        // After close the file is sealed, so a later append has to fail.
        EXPECT_FALSE(installer->append("late"));
        std::ifstream in(installer->path(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first second");

        // Moving hands the folder on; it goes with the last owner only.
        auto moved = std::move(*installer);
        // The moved-to object still sees the file, so the move did not delete anything.
        EXPECT_TRUE(std::filesystem::exists(moved.path()));
    }
    // By this point the moved-from object and the moved-to object have both been destroyed, and
    // the folder is gone. The only trace that could be left is temp, and it must be empty.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(InstallerFile, RefusesNamesThatLeaveTheFolderAndRootsThatAreMissing) {
    testing_tls::TempDir temp;
    // The empty name, "." and ".." would resolve to the folder itself or to its parent, and any
    // name with a slash reaches another directory. Each of these fails with the same message.
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        auto installer = os::InstallerFile::create(temp.path(), name);
        ASSERT_FALSE(installer) << name;
        EXPECT_EQ(installer.error().message, "invalid installer file name");
    }
    EXPECT_FALSE(os::InstallerFile::create(temp.path() / "missing", "update-1.2.3"));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(RunInstaller, OnlyExitStatusZeroIsASuccess) {
    struct Case {
        const char* name;
        std::string content;
        std::string error;  // empty: success
    };
    // Each script ends in a different way. Exit 0 is the only success. Any other status is
    // reported with its number, and a death by signal is reported with the signal number, so KILL
    // gives 9 and TERM gives 15. Content that the kernel will not execute gives the text of the
    // exec error.
    const std::vector<Case> cases = {
        {"exit 0", "#!/bin/sh\nexit 0\n", ""},
        {"exit 1", "#!/bin/sh\nexit 1\n", "the installer ended with status 1"},
        {"exit 77", "#!/bin/sh\nexit 77\n", "the installer ended with status 77"},
        {"killed", "#!/bin/sh\nkill -KILL $$\n", "the installer was ended by signal 9"},
        {"terminated", "#!/bin/sh\nkill -TERM $$\n", "the installer was ended by signal 15"},
        {"not a program", std::string("\x7f" "ELF garbage", 12), "cannot start the installer: Exec format error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_tls::TempDir temp;
        auto installer = os::InstallerFile::create(temp.path(), "update-1.2.3");
        ASSERT_TRUE(installer);
        ASSERT_TRUE(installer->append(c.content));
        ASSERT_TRUE(installer->close());
        // The file is run only after close, so the whole script is on disk when it starts.
        auto ran = os::run_installer(*installer, {"--passive"});
        if (c.error.empty()) {
            EXPECT_TRUE(ran) << ran.error().message;
        } else {
            ASSERT_FALSE(ran);
            EXPECT_EQ(ran.error().message, c.error);
        }
    }
}

TEST(RunInstaller, HandsOnItsArguments) {
    testing_tls::TempDir temp;
    const auto out = temp.path() / "arguments";
    auto installer = os::InstallerFile::create(temp.path(), "update-1.2.3");
    ASSERT_TRUE(installer);
    // The script writes each argument followed by "|" into a file, so the test can see where every
    // argument starts and ends.
    ASSERT_TRUE(installer->append("#!/bin/sh\nprintf '%s|' \"$@\" > '" + out.string() + "'\n"));
    ASSERT_TRUE(installer->close());
    ASSERT_TRUE(os::run_installer(*installer, {"--passive", "two words", ""}));
    std::ifstream in(out);
    // The arguments "--passive", "two words" and "" give "--passive|" + "two words|" + "|". This
    // shows that the space did not split an argument and that the empty argument was still passed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "--passive|two words||");
}

}  // namespace
