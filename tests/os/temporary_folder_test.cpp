// A TMPDIR that does not lead to a folder this user can write is replaced by
// /tmp for the process, and what it held is told; a usable or unset one is
// left as it is.

#include "os/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "framework/other_user.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;

std::optional<std::string> tmpdir() {
    const char* value = std::getenv("TMPDIR");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(TemporaryFolder, AnUnusableValueIsReplacedByTmpAndAUsableOrUnsetOneStays) {
    struct Case {
        const char* what;
        // The value of TMPDIR, made beneath `root`; nothing: unset.
        std::function<std::optional<std::string>(const fs::path& root)> value;
        std::optional<std::string> reason;  // nothing: left as it is
    };
    const Case cases[] = {
        {"an absolute writable folder", [](const fs::path& root) { return root.string(); }, std::nullopt},
        {"a link to one",
         [](const fs::path& root) {
             fs::create_directory_symlink(root, root / "link");
             return (root / "link").string();
         },
         std::nullopt},
        {"unset", [](const fs::path&) { return std::nullopt; }, std::nullopt},
        {"relative", [](const fs::path&) { return "tmp"; }, "not an absolute path"},
        {"empty", [](const fs::path&) { return ""; }, "not an absolute path"},
        {"missing", [](const fs::path& root) { return (root / "missing").string(); }, "no such folder"},
        {"beneath a file",
         [](const fs::path& root) {
             std::ofstream(root / "file") << "x";
             return (root / "file" / "beneath").string();
         },
         "no such folder"},
        {"a file",
         [](const fs::path& root) {
             std::ofstream(root / "file") << "x";
             return (root / "file").string();
         },
         "not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_tls::TempDir root;
        const auto value = c.value(root.path());
        testing_env::ScopedEnv set("TMPDIR", value);
        const auto replaced = os::replace_unusable_temporary_folder();
        if (!c.reason) {
            EXPECT_FALSE(replaced.has_value()) << replaced->reason;
            EXPECT_EQ(tmpdir(), value);
            continue;
        }
        ASSERT_TRUE(replaced.has_value());
        EXPECT_EQ(replaced->value, *value);
        EXPECT_EQ(replaced->reason, *c.reason);
        EXPECT_EQ(replaced->replacement, "/tmp");
        EXPECT_EQ(tmpdir(), "/tmp");
    }
}

// Permission bits bind an ordinary user, not root: the check runs as another user.
TEST(TemporaryFolder, AFolderThisUserCannotWriteIsReplaced) {
    testing_tls::TempDir root;
    const fs::path theirs = root.path() / "theirs";
    fs::create_directory(theirs);
    fs::permissions(root.path(), fs::perms(0755));
    fs::permissions(theirs, fs::perms(0755));
    testing_env::ScopedEnv set("TMPDIR", theirs.string());
    // 0: replaced as expected; 1: left; 2: replaced for another reason.
    fwtest::OtherUserProcess other([] {
        const auto replaced = os::replace_unusable_temporary_folder();
        if (!replaced) return 1;
        return replaced->reason == "not writable by this user" && tmpdir() == "/tmp" ? 0 : 2;
    });
    if (!other.switched()) GTEST_SKIP() << "acting as another user needs root";
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(tmpdir(), theirs.string()) << "the test's own process is untouched";
}

}  // namespace
