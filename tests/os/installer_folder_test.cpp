// A start removes the installer folders earlier runs left, once nothing runs
// from them, and nothing else under the temporary folder.

#include "os/linux/installer_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/installer.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;

// The lock file of a marked folder, whatever it is named.
fs::path lock_file_of(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) return entry.path();
    return {};
}

// A folder as InstallerFile makes it, with its lock taken and, unless kept
// in `held`, released again.
void make_marked(const fs::path& folder, std::optional<os::UniqueFd>* held = nullptr) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    auto lock = os::lock_installer_folder(folder);
    ASSERT_TRUE(lock) << lock.error().message;
    if (held) *held = std::move(*lock);
}

struct LeftEntry {
    const char* name;
    // Makes the entry `entry` below the temporary folder; `elsewhere` is a
    // folder outside it.
    std::function<void(const fs::path& entry, const fs::path& elsewhere)> make;
    bool removed;
};

TEST(LeftInstallerFolders, OnlyMarkedPrivateFoldersNobodyUsesAreRemoved) {
    std::optional<os::UniqueFd> held;
    const std::vector<LeftEntry> cases = {
        {"marked, nobody uses it",
         [](const fs::path& entry, const fs::path& elsewhere) {
             make_marked(entry);
             fs::create_directory(entry / "unpacked");
             std::ofstream(entry / "unpacked" / "payload") << "bytes";
             // Removed as a link: what it leads to stays.
             fs::create_directory_symlink(elsewhere, entry / "unpacked" / "link");
         },
         true},
        {"marked, still in use",
         [&held](const fs::path& entry, const fs::path&) { make_marked(entry, &held); },
         false},
        {"not marked", [](const fs::path& entry, const fs::path&) { fs::create_directory(entry); }, false},
        {"a link to a marked folder",
         [](const fs::path& entry, const fs::path& elsewhere) {
             make_marked(elsewhere / "update-target");
             fs::create_directory_symlink(elsewhere / "update-target", entry);
         },
         false},
        {"its lock file a link",
         [](const fs::path& entry, const fs::path& elsewhere) {
             make_marked(entry);
             const auto lock = lock_file_of(entry);
             fs::rename(lock, elsewhere / "lock");
             fs::create_symlink(elsewhere / "lock", lock);
         },
         false},
        {"writable by others",
         [](const fs::path& entry, const fs::path&) {
             make_marked(entry);
             fs::permissions(entry, fs::perms::all);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_tls::TempDir root;
        testing_tls::TempDir elsewhere;
        std::ofstream(elsewhere.path() / "keep") << "mine";
        const auto entry = root.path() / "update-Ab12Cd";
        c.make(entry, elsewhere.path());
        os::remove_left_installer_folders(root.path());
        EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !c.removed);
        EXPECT_TRUE(fs::exists(elsewhere.path() / "keep"));
        held.reset();
    }
}

TEST(LeftInstallerFolders, OtherNamesAndOtherUsersFoldersStay) {
    testing_tls::TempDir root;
    std::vector<fs::path> entries = {root.path() / "update-Ab12C", root.path() / "update-Ab12Cde",
                                     root.path() / "upgrade-Ab12Cd"};
    for (const auto& entry : entries) make_marked(entry);
    // Another user's, where this test may hand one over (as root).
    const auto other = root.path() / "update-Other1";
    make_marked(other);
    if (::chown(other.c_str(), 65534, 65534) == 0 && ::chown(lock_file_of(other).c_str(), 65534, 65534) == 0) {
        entries.push_back(other);
    }
    os::remove_left_installer_folders(root.path());
    for (const auto& entry : entries) EXPECT_TRUE(fs::exists(entry)) << entry;
}

}  // namespace
