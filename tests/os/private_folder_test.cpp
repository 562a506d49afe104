/*
 * Tests os::private_folder. It creates a missing folder with mode 0700 whatever the umask is, or
 * accepts an existing real folder owned by this user that no other user can write. On success it
 * returns an open descriptor for the folder that was checked. A second overload takes an already
 * opened private folder and a name inside it, and does not follow a link at that name. Every
 * refusal message contains the folder path and a reason.
 */
#include "os/linux/private_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;

// lstat reports a link's own mode rather than its target's. The 07777 mask keeps the setuid,
// setgid and sticky bits, so a stray special bit would also fail an exact comparison with 0700.
mode_t mode_of(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(PrivateFolder, AMissingFolderIsCreatedForTheUserAlone) {
    testing_tls::TempDir parent;
    // With umask 0, a folder created with loose permissions would show them. The old mask is
    // restored right after the call.
    const mode_t previous = ::umask(0);  // even a permissive umask leaves it private
    auto folder = os::private_folder(parent.path() / "runtime");
    ::umask(previous);
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    EXPECT_EQ(mode_of(parent.path() / "runtime"), 0700u);

    // Asked again, the same folder is accepted as it is.
    auto again = os::private_folder(parent.path() / "runtime");
    ASSERT_TRUE(again.has_value()) << again.error().message;
    // Comparing inode numbers shows that the descriptor refers to the same directory that is now
    // at the path.
    struct stat opened{}, named{};
    ASSERT_EQ(::fstat(again->get(), &opened), 0);
    ASSERT_EQ(::stat((parent.path() / "runtime").c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino) << "the descriptor is the folder that was checked";
}

TEST(PrivateFolder, OnlyAFolderOfThisUserThatNobodyElseCanWriteIsAccepted) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* error;  // empty when accepted
    };
    // Read access for others is allowed, so 0755 is accepted. Any write bit for group or others is
    // refused, and the sticky bit does not make 01777 acceptable. A link is refused even when its
    // target is a private folder.
    const Case cases[] = {
        {"0700 folder", [](const fs::path& p) { ::mkdir(p.c_str(), 0700); }, ""},
        {"0755 folder", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0755)); }, ""},
        {"group-writable", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0770)); },
         "is writable by other users"},
        {"world-writable", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0777)); },
         "is writable by other users"},
        {"sticky world-writable",
         [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(01777)); },
         "is writable by other users"},
        {"regular file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "is not a folder"},
        {"link to a private folder",
         [](const fs::path& p) {
             ::mkdir((p.string() + "-target").c_str(), 0700);
             fs::create_directory_symlink(p.string() + "-target", p);
         },
         "is not a folder"},
    };
    for (const auto& c : cases) {
        testing_tls::TempDir parent;
        const fs::path path = parent.path() / "runtime";
        c.make(path);
        auto folder = os::private_folder(path);
        // An empty error text in the table marks a case that must be accepted.
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(folder.has_value()) << c.what << ": " << folder.error().message;
        } else {
            ASSERT_FALSE(folder.has_value()) << c.what;
            // A refusal must name both the reason and the path.
            EXPECT_NE(folder.error().message.find(c.error), std::string::npos) << c.what << ": " << folder.error().message;
            EXPECT_NE(folder.error().message.find(path.string()), std::string::npos) << folder.error().message;
        }
    }
}

TEST(PrivateFolder, AFolderOfAnotherUserIsRefused) {
    // Only root can give a folder to another uid, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    testing_tls::TempDir parent;
    const fs::path path = parent.path() / "runtime";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    auto folder = os::private_folder(path);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message, "the private folder " + path.string() + " belongs to another user");
}

TEST(PrivateFolder, AFolderInAnOpenPrivateFolderIsCheckedAsItIsOpened) {
    testing_tls::TempDir parent;
    auto outer = os::private_folder(parent.path() / "outer");
    ASSERT_TRUE(outer.has_value()) << outer.error().message;
    const fs::path inner = parent.path() / "outer" / "inner";

    // The parent descriptor is passed with a relative name. The full path is used for the message
    // and for the mode check.
    auto made = os::private_folder(*outer, "inner", inner);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    EXPECT_EQ(mode_of(inner), 0700u);

    // Moved away and a link put in its place: the link is not followed.
    fs::rename(inner, parent.path() / "moved");
    fs::create_directory_symlink(parent.path() / "moved", inner);
    // The link has the same name and points to a private folder, but it is still refused with the
    // ENOTDIR text rather than being followed.
    auto linked = os::private_folder(*outer, "inner", inner);
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().message, "the private folder " + inner.string() + " is not a folder: " +
                                          std::strerror(ENOTDIR));
}

TEST(PrivateFolder, AFolderThatCannotBeCreatedIsAnError) {
    testing_tls::TempDir parent;
    // Only the last folder is created. A missing parent is an error.
    auto folder = os::private_folder(parent.path() / "missing" / "runtime");
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().message.starts_with("cannot create the private folder ")) << folder.error().message;
}

}  // namespace
