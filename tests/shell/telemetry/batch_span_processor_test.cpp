/*
 * Drives BatchSpanProcessor through a RecordingExporter whose shared State the fixture keeps.
 * Tests can pause exports with hold/release, wait for batches, and inspect results after the
 * processor is gone. Most tests use kNeverDue, so exports happen only when a batch fills or at
 * shutdown, which keeps batch boundaries predictable. The tests pin the defaults, export order and
 * batch limits, dropping on a full queue, an on_end that never blocks, a bounded single-use
 * shutdown, and export on destruction.
 */
#include "telemetry/batch_span_processor.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/test_pipeline.hpp"
#include "testing/thread_ends.hpp"

namespace kestrelvane::telemetry {
namespace {

using namespace std::chrono_literals;
using telemetry_test::RecordingExporter;
using telemetry_test::span_named;

// Long enough never to fire during a test, so only batch size and shutdown export.
constexpr std::chrono::milliseconds kNeverDue = std::chrono::hours(1);
// A generous bound for waits that should end quickly; a test spends all of it only when it fails.
constexpr std::chrono::milliseconds kPatience = 10s;

class BatchSpanProcessorTest : public testing::Test {
protected:
    // Shared with every exporter make() creates, so the results stay readable after the processor
    // is reset.
    std::shared_ptr<RecordingExporter::State> exported = std::make_shared<RecordingExporter::State>();

    std::unique_ptr<BatchSpanProcessor> make(BatchSettings settings) {
        return std::make_unique<BatchSpanProcessor>(std::make_unique<RecordingExporter>(exported), settings);
    }
};

// These are the values a test gets when it passes {} as its settings.
TEST(BatchSettingsDefaults, AreQueue2048Delay5sBatch512) {
    const BatchSettings defaults;
    EXPECT_EQ(defaults.max_queue_size, 2048u);
    EXPECT_EQ(defaults.schedule_delay, 5000ms);
    EXPECT_EQ(defaults.max_export_batch_size, 512u);
}

TEST_F(BatchSpanProcessorTest, ShutdownExportsEverythingInBatchesOfAtMost512InOrder) {
    auto processor = make({.max_queue_size = 2048, .schedule_delay = kNeverDue, .max_export_batch_size = 512});
    // 1300 spans in batches of at most 512 need at least three batches (512 + 512 + 276), which
    // the final checks assert.
    exported->hold();  // keep the worker from exporting early, so the batch split is predictable
    for (int i = 0; i < 1300; ++i) processor->on_end(span_named(std::to_string(i)));
    exported->release();
    ASSERT_TRUE(processor->shutdown(kPatience).has_value());

    std::lock_guard lock(exported->mutex);
    std::size_t total = 0;
    int next = 0;
    for (const auto& batch : exported->batches) {
        EXPECT_LE(batch.size(), 512u);
        for (const auto& span : batch) EXPECT_EQ(span.name, std::to_string(next++));
        total += batch.size();
    }
    EXPECT_EQ(total, 1300u);
    EXPECT_GE(exported->batches.size(), 3u);
}

TEST_F(BatchSpanProcessorTest, AFullBatchIsExportedWithoutWaitingForTheDelay) {
    auto processor = make({.max_queue_size = 2048, .schedule_delay = kNeverDue, .max_export_batch_size = 4});
    for (int i = 0; i < 4; ++i) processor->on_end(span_named("s"));
    ASSERT_TRUE(exported->wait_for_batches(1, kPatience));
    std::lock_guard lock(exported->mutex);
    EXPECT_EQ(exported->batches[0].size(), 4u);
}

TEST_F(BatchSpanProcessorTest, TheDelayExportsAPartialBatch) {
    auto processor = make({.max_queue_size = 2048, .schedule_delay = 1ms, .max_export_batch_size = 512});
    processor->on_end(span_named("alone"));
    ASSERT_TRUE(exported->wait_for_batches(1, kPatience));
    std::lock_guard lock(exported->mutex);
    ASSERT_EQ(exported->batches[0].size(), 1u);
    EXPECT_EQ(exported->batches[0][0].name, "alone");
}

TEST_F(BatchSpanProcessorTest, AFullQueueDropsNewSpansWithoutBlocking) {
    auto processor = make({.max_queue_size = 8, .schedule_delay = kNeverDue, .max_export_batch_size = 512});
    exported->hold();
    for (int i = 0; i < 20; ++i) processor->on_end(span_named(std::to_string(i)));
    // 20 spans are offered to a queue of 8 with no batch due, so the 12 that find it full are
    // counted as dropped rather than making on_end wait. Shutdown later exports only the 8 that
    // were kept.
    EXPECT_EQ(processor->dropped_spans(), 12u);
    exported->release();
    ASSERT_TRUE(processor->shutdown(kPatience).has_value());
    EXPECT_EQ(exported->span_count(), 8u);
}

TEST_F(BatchSpanProcessorTest, EndingSpansNeverWaitsForAnExportInProgress) {
    auto processor = make({.max_queue_size = 64, .schedule_delay = kNeverDue, .max_export_batch_size = 2});
    exported->hold();
    processor->on_end(span_named("a"));
    processor->on_end(span_named("b"));
    // Once the worker's batch of 2 is inside the held exporter, the queue has room for the next 10
    // of its 64 places, so none are dropped.
    ASSERT_TRUE(exported->wait_until_export_blocked(kPatience));
    // The worker is stuck in the exporter; the caller still gets through.
    for (int i = 0; i < 10; ++i) processor->on_end(span_named("more"));
    EXPECT_EQ(processor->dropped_spans(), 0u);
    exported->release();
    ASSERT_TRUE(processor->shutdown(kPatience).has_value());
    EXPECT_EQ(exported->span_count(), 12u);
}

TEST_F(BatchSpanProcessorTest, ASecondShutdownAnswersAnErrorAndLaterSpansAreDropped) {
    // Default settings; the span ended after the first shutdown is the single drop counted below.
    auto processor = make({});
    processor->on_end(span_named("before"));
    ASSERT_TRUE(processor->shutdown(kPatience).has_value());
    processor->on_end(span_named("after"));
    const auto second = processor->shutdown(kPatience);
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().message.find("already shut down"), std::string::npos);
    EXPECT_EQ(exported->span_count(), 1u);
    EXPECT_EQ(processor->dropped_spans(), 1u);
}

TEST_F(BatchSpanProcessorTest, ShutdownGivesUpAtItsLimitWhileAnExportHangs) {
    auto processor = make({.max_queue_size = 64, .schedule_delay = kNeverDue, .max_export_batch_size = 1});
    exported->hold();
    processor->on_end(span_named("stuck"));
    ASSERT_TRUE(exported->wait_until_export_blocked(kPatience));

    const auto started = std::chrono::steady_clock::now();
    // The held export keeps the worker busy, so shutdown waits its full 50 ms and then fails. The
    // upper bound shows that it does not wait for the export itself.
    const auto result = processor->shutdown(50ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.has_value());
    EXPECT_GE(took, 50ms);
    EXPECT_LT(took, 5s);
    exported->release();  // lets the destructor join the worker
}

// Marks the thread it exports on: the worker's.
class MarkingExporter final : public SpanExporter {
public:
    explicit MarkingExporter(std::shared_ptr<testing_threads::ThreadEnds> ends) : ends_(std::move(ends)) {}
    support::Result<void> export_spans(std::span<const SpanData>) override {
        ends_->mark_this_thread();
        return {};
    }

private:
    std::shared_ptr<testing_threads::ThreadEnds> ends_;
};

TEST_F(BatchSpanProcessorTest, AShutdownThatSucceedsReturnsOnceTheWorkerHasEnded) {
    auto ends = std::make_shared<testing_threads::ThreadEnds>();
    BatchSpanProcessor processor(std::make_unique<MarkingExporter>(ends),
                                 {.max_queue_size = 64, .schedule_delay = kNeverDue, .max_export_batch_size = 512});
    processor.on_end(span_named("last"));
    ASSERT_TRUE(processor.shutdown(kPatience).has_value());
    // Only the worker exports, so the single mark comes from that thread; this check ties
    // shutdown's successful return to the end of that thread.
    EXPECT_EQ(ends->ended_when_returned(), 1) << "the worker was still ending";
}

TEST_F(BatchSpanProcessorTest, DestructionExportsWhatIsStillQueued) {
    auto processor = make({.max_queue_size = 64, .schedule_delay = kNeverDue, .max_export_batch_size = 512});
    processor->on_end(span_named("pending"));
    // reset runs the destructor while the span is still queued and no batch is due; the exporter's
    // shared state survives for the count.
    processor.reset();
    EXPECT_EQ(exported->span_count(), 1u);
}

}  // namespace
}  // namespace kestrelvane::telemetry
