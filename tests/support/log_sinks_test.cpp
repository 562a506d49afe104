/*
 * Checks the sink logger built by make_sink_logger, which writes each record both to standard
 * output and to a log file named from LogFileSettings. Each test gets its own temporary directory
 * from the fixture, so files never carry over between tests. Standard output is captured around
 * the writes so console text can be compared or thrown away. The tests pin the record line format
 * with a UTC millisecond stamp, and the size limit (40000 bytes by default) under which one file
 * keeps only the newest records. They also cover appending to an existing file, dropping records
 * below a minimum level, and refusing folders or names that cannot be used.
 */
#include "support/log_sinks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "testing/tls/test_pki.hpp"

namespace {

using support::log::Level;
using support::log::LogFileSettings;

// Reads the file as raw bytes so line endings are compared exactly.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects file names in directory iteration order; only a one-entry result is compared, so the
// order never matters.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Minute-precision UTC stamp of `when`, as the file writes it.
std::string utc_minute(std::chrono::system_clock::time_point when) {
    // gmtime_r converts to UTC whatever TZ says, and the format gives 16 characters, year through
    // minute, matching the log's stamp prefix.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &parts);
    return text;
}

class LogSinksTest : public testing::Test {
protected:
    // Settings are built fresh on each call. The folder is a logs subfolder of the temporary
    // directory, and fields not given here, such as max_bytes, keep their defaults.
    LogFileSettings settings() const { return {dir_.path() / "logs", "Kestrelvane"}; }
    testing_tls::TempDir dir_;
};

TEST_F(LogSinksTest, WritesRecordToStdoutAndToTheProductFile) {
    auto logger = support::log::make_sink_logger(settings());
    ASSERT_TRUE(logger.has_value()) << logger.error().message;
    testing::internal::CaptureStdout();
    (*logger)->write({Level::Warn, "kestrelvane_desktop_lib::tray", "tray install failed: no tray"});
    const std::string out = testing::internal::GetCapturedStdout();

    const auto path = support::log::log_file_path(settings());
    EXPECT_EQ(path, dir_.path() / "logs" / "Kestrelvane.log");
    const std::string file = read_file(path);
    // The whole file must be exactly one line: a bracketed UTC stamp with milliseconds and Z, the
    // bracketed target, the bracketed upper-case level, then the message and a newline.
    const std::regex line(
        R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\]\[kestrelvane_desktop_lib::tray\]\[WARN\] tray install failed: no tray\n)");
    EXPECT_TRUE(std::regex_match(file, line)) << file;
    // Console and file receive identical text.
    EXPECT_EQ(out, file);
}

TEST_F(LogSinksTest, TimeStampsAreUtcWhateverTheLocalZone) {
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz ? old_tz : "";
    ::setenv("TZ", "KVT-5:45", 1);  // a zone whose local time differs from UTC in hours and minutes
    ::tzset();
    auto logger = support::log::make_sink_logger(settings());
    ASSERT_TRUE(logger.has_value());
    // The stamps taken before and after the write bracket the logged time; the minute may change
    // between them, so either one is accepted.
    const auto before = std::chrono::system_clock::now();
    testing::internal::CaptureStdout();
    (*logger)->write({Level::Info, "t", "m"});
    (void)testing::internal::GetCapturedStdout();
    const auto after = std::chrono::system_clock::now();
    // TZ is put back, or removed if it was unset before, as soon as the write is done.
    if (old_tz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();

    const std::string file = read_file(support::log::log_file_path(settings()));
    ASSERT_GE(file.size(), 17u);
    // Characters 1 to 16 skip the opening bracket and cover the stamp up to the minute, the same
    // width that utc_minute produces.
    const std::string stamp = file.substr(1, 16);
    EXPECT_TRUE(stamp == utc_minute(before) || stamp == utc_minute(after)) << file;
}

TEST_F(LogSinksTest, FileStaysUnderItsLimitAndKeepsOnlyTheNewestFile) {
    auto tight = settings();
    // Each record here is 47 bytes (26-byte stamp, "[t]", "[INFO]", " record NNN", newline), so
    // 200 records make 9400 bytes, far more than the 2000-byte limit allows.
    tight.max_bytes = 2000;
    auto logger = support::log::make_sink_logger(tight);
    ASSERT_TRUE(logger.has_value());
    testing::internal::CaptureStdout();
    for (int i = 0; i < 200; ++i) (*logger)->write({Level::Info, "t", fmt::format("record {:03}", i)});
    (void)testing::internal::GetCapturedStdout();

    const auto path = support::log::log_file_path(tight);
    EXPECT_LE(std::filesystem::file_size(path), 2000u);
    // Only the log file is left in the folder; no older copies are kept beside it.
    EXPECT_EQ(folder_entries(path.parent_path()), std::vector<std::string>{"Kestrelvane.log"});
    const std::string file = read_file(path);
    EXPECT_NE(file.find("record 199"), std::string::npos);
    // The newest record survives and the oldest is gone.
    EXPECT_EQ(file.find("record 000"), std::string::npos);
}

TEST_F(LogSinksTest, DefaultLimitIs40000Bytes) {
    EXPECT_EQ(settings().max_bytes, 40000u);
    auto logger = support::log::make_sink_logger(settings());
    ASSERT_TRUE(logger.has_value());
    testing::internal::CaptureStdout();
    // Each record is about 100 bytes, so 2000 of them make about 200000, five times the limit.
    // Debug records must also pass the default minimum level, or the size check below would fail.
    for (int i = 0; i < 2000; ++i) (*logger)->write({Level::Debug, "kestrelvane_desktop_lib", std::string(40, 'x')});
    (void)testing::internal::GetCapturedStdout();
    const auto size = std::filesystem::file_size(support::log::log_file_path(settings()));
    EXPECT_LE(size, 40000u);
    EXPECT_GT(size, 0u);
}

TEST_F(LogSinksTest, ExistingFileIsAppendedTo) {
    std::filesystem::create_directories(settings().folder);
    std::ofstream(support::log::log_file_path(settings())) << "earlier run\n";
    auto logger = support::log::make_sink_logger(settings());
    ASSERT_TRUE(logger.has_value());
    testing::internal::CaptureStdout();
    (*logger)->write({Level::Info, "t", "this run"});
    (void)testing::internal::GetCapturedStdout();
    const std::string file = read_file(support::log::log_file_path(settings()));
    // rfind with position 0 only matches at the start, so the earlier text must still open the
    // file.
    EXPECT_EQ(file.rfind("earlier run\n", 0), 0u) << file;
    EXPECT_NE(file.find("this run"), std::string::npos);
}

TEST_F(LogSinksTest, RecordsBelowTheMinimumLevelAreDropped) {
    // With Warn as the minimum, each record's message is its own level name, so the file shows
    // which levels got through.
    auto logger = support::log::make_sink_logger(settings(), Level::Warn);
    ASSERT_TRUE(logger.has_value());
    testing::internal::CaptureStdout();
    for (auto level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error})
        (*logger)->write({level, "t", support::log::level_name(level)});
    (void)testing::internal::GetCapturedStdout();
    const std::string file = read_file(support::log::log_file_path(settings()));
    // "] LEVEL" only matches a message that directly follows a bracketed level, so it finds the
    // record itself, not the word anywhere else.
    EXPECT_EQ(file.find("] TRACE"), std::string::npos);
    EXPECT_EQ(file.find("] DEBUG"), std::string::npos);
    EXPECT_EQ(file.find("] INFO"), std::string::npos);
    EXPECT_NE(file.find("[WARN] WARN"), std::string::npos) << file;
    EXPECT_NE(file.find("[ERROR] ERROR"), std::string::npos) << file;
}

TEST_F(LogSinksTest, UnusableFolderIsAnError) {
    std::ofstream(dir_.path() / "plain-file") << "x";
    // A folder under a regular file cannot be created, and an empty name cannot name a log file;
    // both make construction fail instead of the first write.
    EXPECT_FALSE(support::log::make_sink_logger({dir_.path() / "plain-file" / "logs", "Kestrelvane"}).has_value());
    EXPECT_FALSE(support::log::make_sink_logger({dir_.path(), ""}).has_value());
}

}  // namespace
