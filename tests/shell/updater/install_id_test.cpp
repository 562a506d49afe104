/*
 * Tests `load_install_id`, `cohort_of` and `update_cohort`. `load_install_id` reads or creates the
 * id file `install-id` in a folder, drawing fresh ids from an injected `FixedRandom`. `cohort_of`
 * maps an id to 0..99 from the first SHA-256 byte of its text, and `update_cohort` falls back to
 * 99 when no id can be had. Each test works in its own `TempDir`. The crash test spawns a helper
 * binary that is killed partway through writing, then checks the file is either untouched or
 * absent, and that the next load still yields a whole id.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

#include "support/crypto_digest.hpp"
#include "testing/file_mode.hpp"
#include "testing/locations.hpp"
#include "updater/install_id.hpp"
#include "updater_fixture.hpp"

// Declared by hand so `posix_spawn` can hand the helper this process's own environment.
extern char** environ;

namespace {

using namespace kestrelvane::updater;
using updatertest::FixedRandom;

// A missing or unreadable file yields an empty string, which several assertions rely on to compare
// whole contents.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates parent folders first, and writes in binary so bytes such as "\r\n" land exactly as
// given.
void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Upper-case second half: a kept id keeps its case, so whitespace is trimmed but case is not
// folded.
const std::string kStored = "0123456789abcdef0123456789ABCDEF";
// The fresh id the tests expect from `FixedRandom(0x7f)`: that byte written as hex sixteen times,
// 32 lowercase characters.
const std::string kFresh = "7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f";

// Two missing folder levels must be created, and the file holds exactly the 32 characters with no
// trailing newline.
TEST(LoadInstallId, CreatesFolderAndLowerCaseIdWithoutLineEnd) {
    testing_tls::TempDir temp;
    const auto folder = temp.path() / "a" / "b";
    FixedRandom random(0x7f);
    auto id = load_install_id(folder, random);
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(*id, kFresh);
    EXPECT_EQ(read_file(folder / "install-id"), kFresh);
}

struct KeptCase {
    const char* name;
    std::string content;
    std::string id;
};

class KeptIds : public testing::TestWithParam<KeptCase> {};

// The file must come back byte for byte, so surrounding whitespace is trimmed only in the answered
// id, never rewritten.
TEST_P(KeptIds, UsedAsStoredAndNotRewritten) {
    testing_tls::TempDir temp;
    write_file(temp.path() / "install-id", GetParam().content);
    FixedRandom random(0x7f);
    auto id = load_install_id(temp.path(), random);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, GetParam().id);
    EXPECT_EQ(read_file(temp.path() / "install-id"), GetParam().content);
}

// The `unicode_space` case wraps the id in multi-byte UTF-8 bytes and still answers `kStored`, so
// trimming goes beyond ASCII whitespace.
INSTANTIATE_TEST_SUITE_P(
    Table, KeptIds,
    testing::Values(KeptCase{"crlf_after", kStored + "\r\n", kStored}, KeptCase{"spaces_before", "   " + kStored, kStored},
                    KeptCase{"upper_case", "0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"},
                    KeptCase{"unicode_space", "\xE3\x80\x80" + kStored + "\xC2\xA0", kStored}),
    [](const auto& info) { return std::string(info.param.name); });

class ReplacedIds : public testing::TestWithParam<std::pair<const char*, std::string>> {};

// A rejected file is overwritten with the fresh id, not just ignored.
TEST_P(ReplacedIds, ReplacedByFreshId) {
    testing_tls::TempDir temp;
    write_file(temp.path() / "install-id", GetParam().second);
    FixedRandom random(0x7f);
    auto id = load_install_id(temp.path(), random);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, kFresh);
    EXPECT_EQ(read_file(temp.path() / "install-id"), kFresh);
}

// Rejected: 31 and 33 characters, a non-hex letter, the dashed form, a leading byte-order mark, an
// invalid UTF-8 byte, and an empty file.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplacedIds,
    testing::Values(std::pair{"short", kStored.substr(1)}, std::pair{"long", kStored + "0"},
                    std::pair{"letter_beyond_f", "g" + kStored.substr(1)},
                    std::pair{"uuid", std::string("01234567-89ab-cdef-0123-456789abcdef")},
                    std::pair{"bom", "\xEF\xBB\xBF" + kStored}, std::pair{"not_utf8", "\xFF" + kStored},
                    std::pair{"empty", std::string()}),
    [](const auto& info) { return std::string(info.param.first); });

// The created file carries mode 0600, read and write for the owner only.
TEST(LoadInstallId, NewFileIsForTheOwnerOnly) {
    testing_tls::TempDir temp;
    FixedRandom random(0x7f);
    ASSERT_TRUE(load_install_id(temp.path(), random));
    EXPECT_EQ(testing_files::mode_bits(temp.path() / "install-id"), 0600u);
}

// Runs the crash helper on `folder`; answers its wait status.
int run_install_id_crash(const std::filesystem::path& folder, const char* mode) {
    const std::string program = test_locations::install_id_crash();
    const std::string folder_text = folder.string();
    // `posix_spawn` takes non-const pointers. `program` and `folder_text` stay alive until the
    // spawn returns, and the list ends with null.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(folder_text.c_str()),
                            const_cast<char*>(mode), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's standard output goes to /dev/null to keep test output quiet.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // `posix_spawn` answers an error number rather than setting errno, so 0 means started.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(LoadInstallId, ACrashWhileWritingLeavesTheOldContentNeverPartOfTheNew) {
    struct Case {
        const char* mode;
        std::optional<std::string> before;  // none: no file
        bool crashes;
    };
    // 31 characters, so a successful load must replace it.
    const std::string stale = kStored.substr(1);  // not a valid id, so it gets replaced
    // The helper is killed either mid-write or just before the rename, each with and without an
    // old file. The "none" run exits normally as a control.
    const Case cases[] = {
        {"mid-write", stale, true},
        {"before-rename", stale, true},
        {"mid-write", std::nullopt, true},
        {"before-rename", std::nullopt, true},
        {"none", stale, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.before ? " over a stale file" : " without a file"));
        testing_tls::TempDir temp;
        const auto file = temp.path() / "install-id";
        if (c.before) write_file(file, *c.before);

        const int status = run_install_id_crash(temp.path(), c.mode);
        if (c.crashes) {
            // Only SIGKILL is accepted, so the file is judged after an abrupt death, not an
            // orderly exit.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // The old content, byte for byte, or no file as before.
            EXPECT_EQ(std::filesystem::exists(file), c.before.has_value());
            if (c.before) {
                EXPECT_EQ(read_file(file), *c.before);
            }
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            const auto written = read_file(file);
            // The control run must leave 32 lowercase hex characters and nothing else.
            EXPECT_EQ(written.size(), 32u);
            EXPECT_EQ(written.find_first_not_of("0123456789abcdef"), std::string::npos) << written;
        }
        // Whatever a crash left beside it, the next start reads or makes a whole id.
        FixedRandom random(0x7f);
        auto id = load_install_id(temp.path(), random);
        ASSERT_TRUE(id) << id.error().message;
        EXPECT_EQ(read_file(file), *id);
        if (c.crashes) {
            // After a crash the old file was stale or missing, so only a fresh id is valid here. A
            // partial new id being read back would fail this.
            EXPECT_EQ(*id, kFresh);
        }
    }
}

TEST(LoadInstallId, RandomnessFailure) {
    testing_tls::TempDir temp;
    // The `true` argument makes the random source fail. The error text is checked, and no file may
    // be left behind.
    FixedRandom random(0, true);
    auto id = load_install_id(temp.path(), random);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message, "system randomness unavailable");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "install-id"));
}

TEST(LoadInstallId, UnwritableFileFailsWithFileSystemText) {
    testing_tls::TempDir temp;
    // A folder in the file's place: unreadable as an id, and not writable.
    std::filesystem::create_directories(temp.path() / "install-id");
    FixedRandom random(0x7f);
    auto id = load_install_id(temp.path(), random);
    ASSERT_FALSE(id);
    // The message is the plain text of EISDIR, from the generic error category.
    EXPECT_EQ(id.error().message, std::error_code(EISDIR, std::generic_category()).message());
}

// A regular file named `blocker` stands where a folder must be created. Only a non-empty message
// is required.
TEST(LoadInstallId, FolderBlockedByFileFails) {
    testing_tls::TempDir temp;
    write_file(temp.path() / "blocker", "x");
    FixedRandom random(0x7f);
    auto id = load_install_id(temp.path() / "blocker" / "app", random);
    ASSERT_FALSE(id);
    EXPECT_FALSE(id.error().message.empty());
}

// Compares against the rule computed directly, first digest byte mod 100, over three ids including
// mixed case.
TEST(CohortOf, FirstDigestByteModuloHundred) {
    for (const std::string& id : {kStored, kFresh, std::string("0123456789abcdef0123456789abcdef")}) {
        auto digest = support::sha256(id);
        ASSERT_TRUE(digest);
        EXPECT_EQ(cohort_of(id), (*digest)[0] % 100) << id;
    }
    // Case matters: the digest is over the stored characters.
    EXPECT_NE(cohort_of("0123456789abcdef0123456789abcdef"), cohort_of("0123456789ABCDEF0123456789ABCDEF"));
}

TEST(UpdateCohort, ReadsTheStoredIdAndFallsBackTo99) {
    updatertest::UpdaterApp fx;
    write_file(fx.data_dir / "install-id", kStored);
    // An existing id is read, not replaced.
    EXPECT_EQ(update_cohort(fx.app(), fx.env), cohort_of(kStored));

    std::filesystem::remove(fx.data_dir / "install-id");
    // Missing file plus failing randomness gives 99.
    fx.random_fails = true;
    EXPECT_EQ(update_cohort(fx.app(), fx.env), 99);
    fx.random_fails = false;
    // A folder in the id's place also gives 99. A second call shows the failure repeats rather
    // than being repaired.
    std::filesystem::create_directories(fx.data_dir / "install-id");
    EXPECT_EQ(update_cohort(fx.app(), fx.env), 99);
    EXPECT_EQ(update_cohort(fx.app(), fx.env), 99);

    // Even when the data folder cannot be found, the answer is 99 rather than an error.
    fx.env.data_dir = [](const framework::AppHandle&) -> support::Result<std::filesystem::path> {
        return support::fail("no folder");
    };
    EXPECT_EQ(update_cohort(fx.app(), fx.env), 99);
}

TEST(UpdateCohort, CreatesTheIdWhenMissing) {
    updatertest::UpdaterApp fx;
    // With no file present, `update_cohort` creates one and answers the cohort of what it stored.
    const auto cohort = update_cohort(fx.app(), fx.env);
    const auto stored = read_file(fx.data_dir / "install-id");
    ASSERT_EQ(stored.size(), 32u);
    EXPECT_EQ(cohort, cohort_of(stored));
}

}  // namespace

namespace {

// An id whose digest begins with `byte`, found by counting.
std::string id_with_first_digest_byte(std::uint8_t byte) {
    // Each candidate is `n` as 32 zero-padded lowercase hex digits, a valid-form id. The loop has
    // no bound and stops at the first digest starting with `byte`.
    for (unsigned n = 0;; ++n) {
        char text[33];
        std::snprintf(text, sizeof text, "%032x", n);
        if ((*support::sha256(std::string_view(text, 32)))[0] == byte) return std::string(text, 32);
    }
}

TEST(CohortOf, OnlyTheFirstByteCounts) {
    // First bytes 200, 99, 255 and 137 give 0, 99, 55 and 37: values of 100 or more wrap, smaller
    // ones are kept.
    EXPECT_EQ(cohort_of(id_with_first_digest_byte(200)), 0);
    EXPECT_EQ(cohort_of(id_with_first_digest_byte(99)), 99);
    EXPECT_EQ(cohort_of(id_with_first_digest_byte(255)), 55);
    EXPECT_EQ(cohort_of(id_with_first_digest_byte(137)), 37);
}

}  // namespace
