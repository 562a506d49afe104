#include "support/log.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using support::log::Level;

class RecordingLogger final : public support::log::Logger {
public:
    struct Seen {
        Level level;
        std::string target;
        std::string message;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    void write(const support::log::Record& record) override {
        std::lock_guard lock(mutex);
        seen.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

class LogFacadeTest : public testing::Test {
protected:
    void TearDown() override { support::log::install(nullptr); }
};

TEST_F(LogFacadeTest, RecordsBeforeInstallAreDiscarded) {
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

}  // namespace
