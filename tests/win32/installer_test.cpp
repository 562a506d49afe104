/*
 * Tests InstallerFile and run_installer. create makes a fresh folder under the given parent,
 * holding one program file named after the installer name. append writes to that file until close,
 * and destroying the object removes the folder. Names that could reach outside the folder are
 * refused. The last test starts a helper program that installs the recording program, then checks
 * the recorded arguments.
 */
#include "os/installer.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "recorded_start.hpp"

namespace os {
namespace {

const std::filesystem::path kTemp = std::filesystem::temp_directory_path();
// The temporary folder as a parent path names it: without a final separator.
const std::filesystem::path kTempAsParent = (kTemp / "x").parent_path();

TEST(InstallerFile, IsAProgramFileInAFolderOfItsOwnRemovedAfterUse) {
    std::filesystem::path folder;
    {
        auto installer = InstallerFile::create(kTemp, "update-24.1.0");
        ASSERT_TRUE(installer) << installer.error().message;
        folder = installer->folder();
        EXPECT_EQ(folder.parent_path(), kTempAsParent);
        EXPECT_EQ(installer->path(), folder / L"update-24.1.0.exe");
        ASSERT_TRUE(installer->append("MZ"));
        ASSERT_TRUE(installer->append(std::string(70000, 'x')));
        ASSERT_TRUE(installer->close());
        // 2 bytes of "MZ" plus 70000 bytes of 'x'.
        EXPECT_EQ(std::filesystem::file_size(installer->path()), 70002u);
        // After close, append fails instead of writing.
        auto late = installer->append("y");
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error().message, "cannot write the installer: it is closed");
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(InstallerFile, TwoInstallersGetTwoFolders) {
    auto first = InstallerFile::create(kTemp, "setup.exe");
    auto second = InstallerFile::create(kTemp, "setup.exe");
    ASSERT_TRUE(first && second);
    // The same name twice still gets two distinct folders.
    EXPECT_NE(first->folder(), second->folder());
    EXPECT_EQ(first->path().filename(), std::filesystem::path(L"setup.exe"));
}

TEST(InstallerFile, RefusesNamesThatLeaveItsFolder) {
    // Refused: the empty name, the dot names, separators of either kind, a drive-relative name and
    // a byte that is not UTF-8.
    for (std::string_view name : {"", ".", "..", "a/b", "..\\b", "C:x", "\xFF"}) {
        auto installer = InstallerFile::create(kTemp, name);
        ASSERT_FALSE(installer) << name;
        EXPECT_EQ(installer.error().message, "invalid installer file name");
    }
}

TEST(RunInstaller, AFileThatIsNoProgramIsAnError) {
    auto installer = InstallerFile::create(kTemp, "update-24.1.0");
    ASSERT_TRUE(installer);
    ASSERT_TRUE(installer->append("not a program"));
    ASSERT_TRUE(installer->close());
    // The content is no program, so the start fails; rfind at position 0 checks that the message
    // begins with the prefix.
    auto ran = run_installer(*installer, {"/P"});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message.rfind("cannot start the installer: ", 0), 0u) << ran.error().message;
}

TEST(InstallModeArguments, PassiveHasItsSwitch) {
    EXPECT_EQ(install_mode_arguments("passive"), std::vector<std::string>{"/P"});
    // An empty mode adds no switch.
    EXPECT_EQ(install_mode_arguments(""), std::vector<std::string>{});
}

// A program that installs the recording program as its update: the
// installer starts with the passive switch and every argument unchanged,
// and the installing program ends with status 0.
using InstallerStart = kv_win32_test::RecordedStart;

TEST_F(InstallerStart, EndsTheInstallingProgramWithStatusZero) {
    const auto& arguments = kv_win32_test::tricky_arguments();
    auto installing = win32::start_process(kv_win32_test::helper_program(L"kv_win32_installer_probe.exe"), arguments);
    ASSERT_TRUE(installing) << installing.error().message;
    EXPECT_EQ(kv_win32_test::wait_for_exit(*installing), 0u);
    auto record = wait_for_record();
    ASSERT_TRUE(record);
    // The record lists the installer path, the /P switch, then the probe's own arguments.
    ASSERT_EQ(record->args.size(), arguments.size() + 2);
    const std::filesystem::path installer(record->args[0]);
    EXPECT_EQ(installer.filename(), std::filesystem::path(L"update-24.1.0.exe"));
    // The installer sits in a folder of its own under the temporary folder, so its grandparent is
    // the temporary folder.
    EXPECT_EQ(installer.parent_path().parent_path(), kTempAsParent);
    EXPECT_EQ(record->args[1], "/P");
    EXPECT_EQ(std::vector<std::string>(record->args.begin() + 2, record->args.end()), arguments);
    std::error_code ignored;
    // No InstallerFile owns this folder in the test, so it is removed here, and errors are
    // ignored.
    std::filesystem::remove_all(installer.parent_path(), ignored);
}

}  // namespace
}  // namespace os
