/*
 * Tests the download progress path. download_percent turns bytes into a whole percentage clamped
 * at 100, with the multiplication saturating instead of wrapping. report_download_progress emits
 * updater:progress only when that whole percent differs from the one held in the fixture's
 * last_percent. progress_reporter adds chunk sizes to its own running count before reporting. The
 * memory starts as NO_PERCENT_YET, carries over from one download to the next, and stays untouched
 * when the total is absent or zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "updater/download_progress.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

TEST(DownloadPercent, Table) {
    struct Case {
        std::uint64_t downloaded, total, percent;
    };
    // kMax/50 × 100 overflows and saturates to kMax, giving 1; kMax/100 × 100 stays below kMax,
    // giving 0; kMax/2 against kMax/100 also saturates and lands on 100.
    for (auto c : {Case{0, 10, 0}, Case{999, 1000, 99}, Case{1000, 1000, 100}, Case{5000, 1000, 100},
                   Case{kMax, kMax, 1}, Case{kMax / 50, kMax, 1}, Case{kMax / 100, kMax, 0}, Case{kMax / 2, kMax / 100, 100},
                   Case{kMax, 3, 100}}) {
        // Saturation: kMax × 100 stays kMax, so kMax ÷ kMax reads 1.
        EXPECT_EQ(download_percent(c.downloaded, c.total), c.percent) << c.downloaded << "/" << c.total;
    }
}

// Collects the percent of every event, expecting only progress events that each carry just the
// percent key.
std::vector<std::uint64_t> percents(const updatertest::UpdaterApp& fx) {
    std::vector<std::uint64_t> out;
    for (const auto& event : fx.events()) {
        EXPECT_EQ(event.name, "updater:progress");
        EXPECT_EQ(event.payload.size(), 1u);
        out.push_back(event.payload.at("percent").get<std::uint64_t>());
    }
    return out;
}

TEST(ReportDownloadProgress, SendsEachNewWholePercentOnce) {
    updatertest::UpdaterApp fx;
    // Against 1000: 10 gives 1, 999 gives 99, 1000 gives 100, and 1200 clamps to the already sent
    // 100, so eight calls yield five events.
    for (std::uint64_t downloaded : {0, 1, 5, 10, 250, 999, 1000, 1200}) {
        report_download_progress(fx.app(), downloaded, 1000, fx.env);
    }
    // The first report sends even 0; 0.1 % and 0.5 % stay 0; 25 skips to 25.
    EXPECT_EQ(percents(fx), (std::vector<std::uint64_t>{0, 1, 25, 99, 100}));
    EXPECT_EQ(fx.last_percent.load(), 100u);
}

TEST(ReportDownloadProgress, NoTotalSendsNothingAndKeepsTheMemory) {
    updatertest::UpdaterApp fx;
    report_download_progress(fx.app(), 10, std::nullopt, fx.env);
    // A zero total is treated like an unknown one, avoiding a division by zero.
    report_download_progress(fx.app(), 10, 0, fx.env);
    EXPECT_TRUE(fx.events().empty());
    EXPECT_EQ(fx.last_percent.load(), NO_PERCENT_YET);
}

TEST(ReportDownloadProgress, MemorySpansDownloads) {
    updatertest::UpdaterApp fx;
    report_download_progress(fx.app(), 100, 100, fx.env);
    // Repeating 100 from memory sends nothing, while the drop to 0 differs and is sent, so a fall
    // is reported as readily as a rise.
    report_download_progress(fx.app(), 100, 100, fx.env);  // a second download already at 100
    report_download_progress(fx.app(), 0, 100, fx.env);    // a third one starting
    EXPECT_EQ(percents(fx), (std::vector<std::uint64_t>{100, 0}));
}

TEST(ProgressReporter, AddsChunksToARunningCount) {
    updatertest::UpdaterApp fx;
    // Each reporter keeps its own byte sum: 30, then 60, then 100 of 100.
    auto chunk = progress_reporter(fx.app(), fx.env);
    chunk(30, 100);
    chunk(30, 100);
    chunk(40, 100);
    EXPECT_EQ(percents(fx), (std::vector<std::uint64_t>{30, 60, 100}));
    // A new reporter counts from 0 again.
    auto other = progress_reporter(fx.app(), fx.env);
    other(10, 100);
    EXPECT_EQ(percents(fx).back(), 10u);
}

}  // namespace
