/*
 * Tests on_window_event, which shuts down the tracer provider held in a ProviderSlot when the
 * window labelled "main" is destroyed. CountingProcessor is the provider's only span processor and
 * records into test-owned counters how often shutdown ran and which time limit it got. It can also
 * run a hook as the flush begins. Tests either call the handler directly or route real user closes
 * through a HeadlessShell's window_event hook. The last tests check that closing main ends the
 * program with status 0, unless the capture tray keeps it running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

#include "lib/window_event.hpp"
#include "shell/window/headless_shell.hpp"
#include "telemetry/init_telemetry.hpp"
#include "tray/capture_tray.hpp"

namespace {

using namespace std::chrono_literals;
using framework::WindowEvent;
using kestrelvane::telemetry::ProviderSlot;

// Holds references to counters owned by the test, so those counters must outlive the provider that
// owns this processor. shutdown runs the hook, stores the limit and then counts the call.
class CountingProcessor final : public kestrelvane::telemetry::SpanProcessor {
public:
    CountingProcessor(std::atomic<int>& shutdowns, std::chrono::milliseconds& limit, std::function<void()> flushing)
        : shutdowns_(shutdowns), limit_(limit), flushing_(std::move(flushing)) {}
    void on_end(kestrelvane::telemetry::SpanData&&) override {}
    support::Result<void> shutdown(std::chrono::milliseconds limit) override {
        if (flushing_) flushing_();
        limit_ = limit;
        // The first call counts 1 and succeeds. The second counts 2 and returns the failure, which
        // lets a test check that a failed shutdown is ignored.
        if (++shutdowns_ > 1) return support::fail("already shut down");
        return {};
    }

private:
    std::atomic<int>& shutdowns_;
    std::chrono::milliseconds& limit_;
    std::function<void()> flushing_;
};

// `flushing` runs as the flush begins.
std::shared_ptr<kestrelvane::telemetry::TracerProvider> counting_provider(std::atomic<int>& shutdowns,
                                                                          std::chrono::milliseconds& limit,
                                                                          std::function<void()> flushing = {}) {
    return std::make_shared<kestrelvane::telemetry::TracerProvider>(
        kestrelvane::telemetry::Resource{}, kestrelvane::telemetry::TraceIdRatioSampler(1.0),
        std::make_unique<CountingProcessor>(shutdowns, limit, std::move(flushing)));
}

// Builds both windows from the app's configuration and returns false as soon as either label has
// no configuration or fails to build.
bool open_main_and_panel(shelltest::HeadlessShell& shell) {
    for (auto label : {"main", "capturePanel"}) {
        auto builder = framework::WindowBuilder::from_config(shell.app(), label);
        if (!builder || !builder->build()) return false;
    }
    return true;
}

class OnWindowEvent : public testing::Test {
protected:
    void SetUp() override {
        // Each fixture test starts with a fresh counting provider in the slot and both counters at
        // zero.
        slot.set(counting_provider(shutdowns, limit));
    }

    void send(std::string label, WindowEvent::Kind kind) {
        // The Window is only a handle made from a label on the shell's core, so no such window has
        // to be open. The production TRACE_SHUTDOWN_LIMIT is passed through.
        kestrelvane::on_window_event(framework::Window(shell.app().core(), std::move(label)), WindowEvent{kind}, slot,
                                     kestrelvane::telemetry::TRACE_SHUTDOWN_LIMIT);
    }

    shelltest::HeadlessShell shell;
    ProviderSlot slot;
    std::atomic<int> shutdowns{0};
    std::chrono::milliseconds limit{0};
};

TEST_F(OnWindowEvent, ShutsTheProviderDownWhenMainIsDestroyed) {
    send("main", WindowEvent::Kind::Destroyed);
    EXPECT_EQ(shutdowns.load(), 1);
    // This pins the production shutdown limit at 5000 ms, as handed on to the processor.
    EXPECT_EQ(limit, 5000ms);
}

// The label match is case-sensitive, so "Main" is ignored. Only Destroyed triggers a shutdown;
// CloseRequested on main does not.
TEST_F(OnWindowEvent, IgnoresOtherWindowsAndOtherEvents) {
    send("capturePanel", WindowEvent::Kind::Destroyed);
    send("Main", WindowEvent::Kind::Destroyed);
    for (auto kind : {WindowEvent::Kind::CloseRequested, WindowEvent::Kind::Focused, WindowEvent::Kind::Unfocused,
                      WindowEvent::Kind::Moved, WindowEvent::Kind::Resized}) {
        send("main", kind);
    }
    EXPECT_EQ(shutdowns.load(), 0);
}

// The second Destroyed reaches a processor that fails its shutdown. The handler must swallow that
// failure without writing a log line.
TEST_F(OnWindowEvent, AFailedShutdownIsIgnored) {
    send("main", WindowEvent::Kind::Destroyed);
    send("main", WindowEvent::Kind::Destroyed);
    EXPECT_EQ(shutdowns.load(), 2);
    EXPECT_EQ(shell.log_count(), 0u);
}

// With no provider in the slot, the handler returns quietly and leaves the slot empty.
TEST(OnWindowEventEmptySlot, DoesNothing) {
    shelltest::HeadlessShell shell;
    ProviderSlot empty;
    kestrelvane::on_window_event(framework::Window(shell.app().core(), "main"), WindowEvent{WindowEvent::Kind::Destroyed},
                                 empty, 5000ms);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(shell.log_count(), 0u);
}

// Here the framework delivers the events from user closes. Closing the panel shuts nothing down,
// and closing main shuts the provider down once.
TEST(OnWindowEventThroughTheFramework, ClosingMainStopsExportButClosingThePanelDoesNot) {
    std::atomic<int> shutdowns{0};
    std::chrono::milliseconds limit{0};
    ProviderSlot slot;
    slot.set(counting_provider(shutdowns, limit));
    shelltest::HeadlessShell shell({.window_event = [&slot](const framework::Window& window, const WindowEvent& event) {
        kestrelvane::on_window_event(window, event, slot, 5000ms);
    }});
    ASSERT_TRUE(open_main_and_panel(shell));

    shell.backend->user_close("capturePanel");
    EXPECT_EQ(shutdowns.load(), 0);
    shell.backend->user_close("main");
    EXPECT_EQ(shutdowns.load(), 1);
}

// Closing `main` ends the program, with status 0 and after the flush, unless
// the tray is there. The end is decided before the flush, so that nothing
// from outside (a later start's link) is taken while it runs.
TEST(OnWindowEventThroughTheFramework, ClosingMainEndsTheProgramUnlessTheTrayKeepsIt) {
    // The same close is run once without and once with the capture tray installed, each run with
    // fresh counters and slot.
    for (bool with_tray : {false, true}) {
        SCOPED_TRACE(with_tray ? "with the tray" : "without the tray");
        std::atomic<int> shutdowns{0};
        std::chrono::milliseconds limit{0};
        // Both hooks are made before the shell exists, so they reach it through this pointer,
        // which stays null until the shell is built.
        shelltest::HeadlessShell* shell_seen = nullptr;
        std::optional<bool> decided_at_flush;
        ProviderSlot slot;
        slot.set(counting_provider(shutdowns, limit, [&] {
            // Records at flush time whether exit code 0 was already set, which shows whether the
            // end was decided before the flush.
            if (shell_seen) decided_at_flush = shell_seen->exit_code() == 0;
        }));
        std::optional<bool> ended_at_flush;
        shelltest::HeadlessShell shell({.window_event = [&](const framework::Window& window, const WindowEvent& event) {
            // On the first Destroyed event, before the handler runs, records whether a quit was
            // already requested. The expected false shows the quit comes only after the handler's
            // flush.
            if (event.kind == WindowEvent::Kind::Destroyed && shell_seen && !ended_at_flush) {
                ended_at_flush = shell_seen->backend->quit_requested();
            }
            kestrelvane::on_window_event(window, event, slot, 5000ms);
        }});
        shell_seen = &shell;
        if (with_tray) {
            ASSERT_TRUE(kestrelvane::tray::install_capture_tray_with(
                shell.app(), [](std::string_view) { return std::optional<std::string>("1"); }));
        }
        ASSERT_TRUE(open_main_and_panel(shell));

        shell.backend->user_close("main");
        // Runs the work deferred by the close, where the quit request and the exit code are
        // applied.
        shell.backend->run_pending();
        EXPECT_EQ(shutdowns.load(), 1);
        EXPECT_EQ(ended_at_flush, false);
        // Without the tray, exit code 0 is set before the flush; with the tray, no exit code
        // exists at flush time.
        EXPECT_EQ(decided_at_flush, !with_tray);
        if (with_tray) {
            EXPECT_FALSE(shell.backend->quit_requested());
            EXPECT_EQ(shell.exit_code(), std::nullopt);
            // With the tray, the hidden panel survives and the program keeps running with no exit
            // code.
            EXPECT_TRUE(shell.backend->has_window("capturePanel"));
        } else {
            EXPECT_TRUE(shell.backend->quit_requested());
            EXPECT_EQ(shell.exit_code(), 0);
        }
    }
}

// Even with no telemetry provider, closing main sets exit code 0 once pending work has run.
TEST(OnWindowEventEmptySlot, ClosingMainWithoutTelemetryStillEndsTheProgram) {
    ProviderSlot empty;
    shelltest::HeadlessShell shell({.window_event = [&empty](const framework::Window& window, const WindowEvent& event) {
        kestrelvane::on_window_event(window, event, empty, 5000ms);
    }});
    ASSERT_TRUE(open_main_and_panel(shell));
    // The hidden panel outlives `main`, so the framework's last-window rule does not apply.
    shell.backend->user_close("main");
    EXPECT_TRUE(shell.backend->has_window("capturePanel"));
    shell.backend->run_pending();
    EXPECT_EQ(shell.exit_code(), 0);
}

}  // namespace
