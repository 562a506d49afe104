// The process's own command line and working folder, as a started program
// reads them, and a fresh start of the same program.

#include "os/process.hpp"

#include <gtest/gtest.h>

#include "os/win32/process_start.hpp"
#include "recorded_start.hpp"

namespace os {
namespace {

using kv_win32_test::RecordedStart;

// Puts the program path before the arguments, since the record lists the recorder's own path
// first.
std::vector<std::string> with_program(const std::filesystem::path& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program.string());
    return arguments;
}

TEST_F(RecordedStart, AStartedProgramReadsEveryArgumentUnchanged) {
    const auto& arguments = kv_win32_test::tricky_arguments();
    // Started with the tricky arguments, which the record must list unchanged after the program
    // path.
    auto started = win32::start_process(recorder(), arguments);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(kv_win32_test::wait_for_exit(*started), 0u);
    auto record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->args, with_program(recorder(), arguments));
}

TEST_F(RecordedStart, AStartedProgramWorksInThisProcesssFolder) {
    auto started = win32::start_process(recorder(), {});
    ASSERT_TRUE(started);
    auto record = wait_for_record();
    ASSERT_TRUE(record);
    // Given no folder, the child must report this process's working folder.
    EXPECT_EQ(record->cwd, current_directory().value());
    EXPECT_EQ(record->args, with_program(recorder(), {}));
}

TEST_F(RecordedStart, ARelaunchStartsTheSameProgramWithTheGivenArguments) {
    auto started = win32::start_process(recorder(), {"--relaunch", "after restart", "x\\\"y\\", ""});
    ASSERT_TRUE(started);
    // The first run ends as soon as the second has started.
    EXPECT_EQ(kv_win32_test::wait_for_exit(*started), 0u);
    auto record = wait_for_record();
    ASSERT_TRUE(record);
    // The expected record lacks --relaunch and comes from the second run, which received the
    // remaining arguments, the empty one and the backslash-quote mix included.
    EXPECT_EQ(record->args, with_program(recorder(), {"after restart", "x\\\"y\\", ""}));
}

TEST(StartProcess, AMissingProgramIsAnErrorWithTheSystemsText) {
    auto started = win32::start_process(std::filesystem::temp_directory_path() / L"kv-no-such-program.exe", {});
    ASSERT_FALSE(started);
    // The message must contain the system code 2 in "(os error N)" form.
    EXPECT_NE(started.error().message.find("(os error 2)"), std::string::npos) << started.error().message;
}

class WorkingFolder : public testing::Test {
protected:
    // Saving and restoring the working folder keeps a test that changes it from affecting later
    // tests, even when it fails.
    void SetUp() override { saved_ = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(saved_); }
    std::filesystem::path saved_;
};

TEST_F(WorkingFolder, IsReadInUtf8) {
    // Non-ASCII characters in the name exercise the conversion to UTF-8.
    const auto folder = std::filesystem::temp_directory_path() / L"kv-caf\u00E9-\u65E5\u672C";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    auto read = current_directory();
    ASSERT_TRUE(read) << read.error().message;
    // u8string yields char8_t text; the cast lets it compare with the std::string result.
    EXPECT_EQ(*read, reinterpret_cast<const char*>(folder.u8string().c_str()));
    std::filesystem::current_path(saved_);
    std::filesystem::remove(folder);
}

TEST(ProcessArguments, AreThisProcesssCommandLine) {
    auto arguments = process_arguments();
    ASSERT_FALSE(arguments.empty());
    // Only the file name is compared, since the folder depends on where the tests run.
    EXPECT_EQ(std::filesystem::path(arguments[0]).filename(), std::filesystem::path("kv_win32_tests.exe"));
}

}  // namespace
}  // namespace os
