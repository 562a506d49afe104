/*
 * Checks the process-wide log facade. install sets the single logger that the helpers trace
 * through error send records to, and install(nullptr) removes it. With no logger, records are
 * dropped unless keep_until_installed was called first. Then up to kKeptLimit records are held and
 * handed in order to the first logger installed, printed by write_kept_records, or written to
 * standard error if the process ends first. RecordingLogger stores what it receives so tests can
 * compare whole sequences. The fixtures reset the facade in SetUp or TearDown because its state
 * outlives each test.
 */
#include "support/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fatal.hpp"

namespace {

using support::log::Level;

class RecordingLogger final : public support::log::Logger {
public:
    struct Seen {
        Level level;
        std::string target;
        std::string message;
        // Defaulted equality lets tests compare whole vectors of expected records.
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    // Stores owned copies of target and message so entries stay valid after write returns; the
    // lock lets writer threads call this at the same time.
    void write(const support::log::Record& record) override {
        std::lock_guard lock(mutex);
        seen.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

class LogFacadeTest : public testing::Test {
protected:
    // Uninstalling after each test keeps one test's logger from receiving another test's records.
    void TearDown() override { support::log::install(nullptr); }
};

TEST_F(LogFacadeTest, RecordsBeforeInstallAreDiscarded) {
    // With no logger and keeping not requested, the warning below is dropped, not held for the
    // logger installed next.
    support::log::install(nullptr);
    support::log::warn("kestrelvane_desktop_lib", "OTEL init failed (continuing without tracing): x");
    auto logger = std::make_shared<RecordingLogger>();
    support::log::install(logger);
    support::log::info("kestrelvane_desktop_lib::tray", "after");
    ASSERT_EQ(logger->seen.size(), 1u);
    EXPECT_EQ(logger->seen[0], (RecordingLogger::Seen{Level::Info, "kestrelvane_desktop_lib::tray", "after"}));
}

TEST_F(LogFacadeTest, EachLevelHelperWritesItsLevelAndTarget) {
    auto logger = std::make_shared<RecordingLogger>();
    support::log::install(logger);
    support::log::trace("t", "1");
    support::log::debug("t::menu", "2");
    support::log::info("t", "3");
    support::log::warn("t", "4");
    support::log::error("t::updater", "5");
    const std::vector<RecordingLogger::Seen> expected{{Level::Trace, "t", "1"},
                                                      {Level::Debug, "t::menu", "2"},
                                                      {Level::Info, "t", "3"},
                                                      {Level::Warn, "t", "4"},
                                                      {Level::Error, "t::updater", "5"}};
    EXPECT_EQ(logger->seen, expected);
}

TEST_F(LogFacadeTest, UninstallStopsDelivery) {
    auto logger = std::make_shared<RecordingLogger>();
    support::log::install(logger);
    support::log::install(nullptr);
    support::log::error("t", "dropped");
    EXPECT_TRUE(logger->seen.empty());
}

// Records issued before the logger exists, once the program asked to keep them.
class KeptRecordsTest : public testing::Test {
protected:
    // Starting with no logger gives keep_until_installed a clean state to begin from.
    void SetUp() override { support::log::install(nullptr); }
    void TearDown() override {
        // Ends keeping for the next test, whatever this one left.
        support::log::install(std::make_shared<RecordingLogger>());
        support::log::install(nullptr);
    }
};

TEST_F(KeptRecordsTest, TheFirstLoggerReceivesThemInOrderBeforeLaterRecords) {
    // Both kept warnings must reach the first logger, in order and ahead of the record written
    // after install.
    support::log::keep_until_installed();
    support::log::warn("kestrelvane_desktop_lib", "OTEL init failed (continuing without tracing): x");
    support::log::warn("framework::single_instance", "running without single-instance hand-over: y");
    auto logger = std::make_shared<RecordingLogger>();
    support::log::install(logger);
    support::log::info("t", "after");
    const std::vector<RecordingLogger::Seen> expected{
        {Level::Warn, "kestrelvane_desktop_lib", "OTEL init failed (continuing without tracing): x"},
        {Level::Warn, "framework::single_instance", "running without single-instance hand-over: y"},
        {Level::Info, "t", "after"}};
    EXPECT_EQ(logger->seen, expected);

    // Keeping ends with the first logger: after an uninstall records go nowhere.
    support::log::install(nullptr);
    support::log::error("t", "dropped");
    auto next = std::make_shared<RecordingLogger>();
    support::log::install(next);
    // The error written while no logger was installed is not kept for the next one.
    EXPECT_TRUE(next->seen.empty());
}

TEST_F(KeptRecordsTest, BeyondTheLimitRecordsAreCountedAndReported) {
    support::log::keep_until_installed();
    // This writes kKeptLimit + 3 records. The first kKeptLimit arrive unchanged, so the newest
    // three are the ones dropped. Then comes one Warn from support::log that counts the 3, making
    // kKeptLimit + 1 records in all.
    for (std::size_t i = 0; i < support::log::kKeptLimit + 3; ++i) support::log::debug("t", std::to_string(i));
    auto logger = std::make_shared<RecordingLogger>();
    support::log::install(logger);
    ASSERT_EQ(logger->seen.size(), support::log::kKeptLimit + 1);
    EXPECT_EQ(logger->seen.front().message, "0");
    EXPECT_EQ(logger->seen[support::log::kKeptLimit - 1].message, std::to_string(support::log::kKeptLimit - 1));
    EXPECT_EQ(logger->seen.back(), (RecordingLogger::Seen{Level::Warn, "support::log",
                                                          "3 earlier log records were dropped before the logger existed"}));
}

TEST_F(KeptRecordsTest, NoneIsLostWhileWritersRaceTheInstall) {
    constexpr int kWriters = 4;
    constexpr int kEach = 100;
    // The total stays within the kept limit, so nothing is dropped for overflow and any missing
    // record points to a race.
    static_assert(kWriters * kEach <= static_cast<int>(support::log::kKeptLimit));
    support::log::keep_until_installed();
    auto logger = std::make_shared<RecordingLogger>();
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < kEach; ++i) support::log::info("w" + std::to_string(w), std::to_string(i));
        });
    }
    // Install runs while the writers may still be running, so each writer's records can be split
    // between kept and delivered directly. All of them must still arrive, and in order per writer.
    support::log::install(logger);
    for (auto& writer : writers) writer.join();

    ASSERT_EQ(logger->seen.size(), static_cast<std::size_t>(kWriters * kEach));
    std::vector<int> next(kWriters, 0);
    for (const auto& seen : logger->seen) {
        // Targets are "w0" to "w3", so the second character gives the writer index; this works
        // while kWriters stays at most 10.
        const int w = seen.target[1] - '0';
        EXPECT_EQ(seen.message, std::to_string(next[w]++)) << "writer " << w << " out of order";
    }
}

TEST_F(KeptRecordsTest, WrittenOutTheyAreForgotten) {
    support::log::keep_until_installed();
    support::log::warn("framework::single_instance", "no hand-over");
    support::log::info("t", "second");
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Kept records are printed as [target][LEVEL] message, without a stamp, and are then
    // forgotten, so the logger installed afterwards receives none.
    support::log::write_kept_records(out);
    std::rewind(out);
    // Reads back at most 256 bytes, then shrinks the string to the number read, which trims the
    // unused NULs.
    std::string text(256, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    EXPECT_EQ(text, "[framework::single_instance][WARN] no hand-over\n[t][INFO] second\n");

    auto logger = std::make_shared<RecordingLogger>();
    support::log::install(logger);
    EXPECT_TRUE(logger->seen.empty());
}

TEST_F(KeptRecordsTest, AProcessThatEndsBeforeTheLoggerWritesThemToStandardError) {
    // EXPECT_EXIT runs the block in a child process, and the anchored regex must match the child's
    // entire standard error, so the kept record is all that a normal exit prints.
    EXPECT_EXIT(
        {
            support::log::keep_until_installed();
            support::log::warn("framework::single_instance", "no hand-over");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^\\[framework::single_instance\\]\\[WARN\\] no hand-over\n$");
    // fatal_stop ends the process with code 101, and the kept record is written before its
    // message.
    EXPECT_EXIT(
        {
            support::log::keep_until_installed();
            support::log::warn("kestrelvane_desktop_lib", "OTEL init failed (continuing without tracing): x");
            support::fatal_stop("error while running the application: no display");
        },
        testing::ExitedWithCode(101),
        "^\\[kestrelvane_desktop_lib\\]\\[WARN\\] OTEL init failed \\(continuing without tracing\\): x\n"
        "error while running the application: no display\n$");
}

}  // namespace
