// A held folder stays while any process holds its lock. A start removes the
// held folders of its kind that earlier runs left once nobody holds them,
// and nothing else under the temporary folder.

#include "os/linux/held_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/installer.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "held-";

// The lock file of a marked folder, whatever it is named.
fs::path lock_file_of(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) return entry.path();
    return {};
}

// A held folder made under `root` and renamed `name` (a folder of the same
// kind a process of its own left, the way HeldFolder made it), its lock
// still held when `held` keeps it, released otherwise.
fs::path left_folder(const fs::path& root, const std::string& name, std::optional<os::UniqueFd>* held = nullptr) {
    auto folder = os::HeldFolder::make(root, kPrefix);
    EXPECT_TRUE(folder.has_value()) << folder.error().message;
    if (!folder) return {};
    const fs::path left = root / name;
    fs::rename(folder->path(), left);
    // Another open of the lock file stands for another process's lock.
    if (held) {
        *held = os::UniqueFd(::open(lock_file_of(left).c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::flock((*held)->get(), LOCK_SH), 0);
    }
    // Released with nothing at its old path to remove.
    (void)folder->release();
    return left;
}

TEST(HeldFolder, IsMadeForTheUserAloneLockedAndRemovedOnceNobodyElseHoldsIt) {
    testing_tls::TempDir root;
    auto folder = os::HeldFolder::make(root.path(), kPrefix);
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    const fs::path path = folder->path();
    EXPECT_EQ(path.parent_path(), root.path());
    EXPECT_EQ(path.filename().string().size(), kPrefix.size() + 6);
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_NE(::fcntl(folder->lock(), F_GETFD) & FD_CLOEXEC, 0) << "a started program would inherit the lock";
    const fs::path lock = lock_file_of(path);
    std::ofstream(path / "file") << "bytes";

    // A sweep beside it leaves it.
    os::remove_left_held_folders(root.path(), kPrefix);
    ASSERT_TRUE(fs::exists(path / "file"));

    // Another holder keeps it past this process's release.
    os::UniqueFd other(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(other.get(), LOCK_SH), 0);
    EXPECT_FALSE(folder->release());
    EXPECT_TRUE(fs::exists(path / "file"));
    other.reset();
    os::remove_left_held_folders(root.path(), kPrefix);
    EXPECT_FALSE(fs::exists(path));

    // Alone, it goes with its last owner, not with a moved-from one.
    auto second = os::HeldFolder::make(root.path(), kPrefix);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    const fs::path second_path = second->path();
    {
        os::HeldFolder moved(std::move(*second));
        (void)second->release();
        EXPECT_TRUE(fs::exists(second_path));
    }
    EXPECT_FALSE(fs::exists(second_path));
}

TEST(HeldFolder, CannotBeMadeWhereNoFolderCanBe) {
    testing_tls::TempDir root;
    std::ofstream(root.path() / "file") << "x";
    auto folder = os::HeldFolder::make(root.path() / "file", kPrefix);
    ASSERT_FALSE(folder.has_value());
    EXPECT_NE(folder.error().message.find((root.path() / "file").string()), std::string::npos) << folder.error().message;
}

// Everything beneath `folder`, links not followed.
std::set<fs::path> everything_in(const fs::path& folder) {
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) found.insert(entry.path());
    return found;
}

struct LeftEntry {
    const char* name;
    // Makes the entry `entry` below the temporary folder `root`; `elsewhere`
    // is a folder outside it.
    std::function<void(const fs::path& root, const fs::path& entry, const fs::path& elsewhere)> make;
    bool removed;
};

TEST(LeftHeldFolders, OnlyMarkedPrivateFoldersOfTheirKindThatNobodyHoldsAreRemoved) {
    std::optional<os::UniqueFd> held;
    const std::vector<LeftEntry> cases = {
        {"marked, nobody holds it",
         [](const fs::path& root, const fs::path& entry, const fs::path& elsewhere) {
             left_folder(root, entry.filename());
             fs::create_directory(entry / "unpacked");
             std::ofstream(entry / "unpacked" / "payload") << "bytes";
             // Removed as a link: what it leads to stays.
             fs::create_directory_symlink(elsewhere, entry / "unpacked" / "link");
         },
         true},
        {"marked, still held",
         [&held](const fs::path& root, const fs::path& entry, const fs::path&) {
             left_folder(root, entry.filename(), &held);
         },
         false},
        {"not marked",
         [](const fs::path&, const fs::path& entry, const fs::path&) { fs::create_directory(entry); }, false},
        {"a link to a marked folder",
         [](const fs::path&, const fs::path& entry, const fs::path& elsewhere) {
             left_folder(elsewhere, "held-target");
             fs::create_directory_symlink(elsewhere / "held-target", entry);
         },
         false},
        {"its lock file a link",
         [](const fs::path& root, const fs::path& entry, const fs::path& elsewhere) {
             left_folder(root, entry.filename());
             const auto lock = lock_file_of(entry);
             fs::rename(lock, elsewhere / "lock");
             fs::create_symlink(elsewhere / "lock", lock);
         },
         false},
        {"writable by others",
         [](const fs::path& root, const fs::path& entry, const fs::path&) {
             left_folder(root, entry.filename());
             fs::permissions(entry, fs::perms::all);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_tls::TempDir root;
        testing_tls::TempDir elsewhere;
        std::ofstream(elsewhere.path() / "keep") << "mine";
        const auto entry = root.path() / "held-Ab12Cd";
        c.make(root.path(), entry, elsewhere.path());
        const auto outside = everything_in(elsewhere.path());
        os::remove_left_held_folders(root.path(), kPrefix);
        EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !c.removed);
        EXPECT_EQ(everything_in(elsewhere.path()), outside) << "what lies outside was touched";
        held.reset();
    }
}

TEST(LeftHeldFolders, OtherNamesAndOtherUsersFoldersStay) {
    testing_tls::TempDir root;
    std::vector<fs::path> entries;
    for (const char* name : {"held-Ab12C", "held-Ab12Cde", "hold-Ab12Cd", "update-Ab12Cd"}) {
        entries.push_back(left_folder(root.path(), name));
    }
    // Another user's, where this test may hand one over (as root).
    const auto other = left_folder(root.path(), "held-Other1");
    if (::chown(other.c_str(), 65534, 65534) == 0 && ::chown(lock_file_of(other).c_str(), 65534, 65534) == 0) {
        entries.push_back(other);
    }
    os::remove_left_held_folders(root.path(), kPrefix);
    for (const auto& entry : entries) EXPECT_TRUE(fs::exists(entry)) << entry;
}

// The installer's folders are held folders of their own name.
TEST(LeftHeldFolders, TheInstallersAreRemovedByTheirName) {
    testing_tls::TempDir root;
    const auto installer = left_folder(root.path(), "update-Ab12Cd");
    const auto other_kind = left_folder(root.path(), "held-Ab12Cd");
    os::remove_left_installer_folders(root.path());
    EXPECT_FALSE(fs::exists(installer));
    EXPECT_TRUE(fs::exists(other_kind));
}

}  // namespace
