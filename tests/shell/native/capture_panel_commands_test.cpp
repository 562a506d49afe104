// `show_capture_panel` and `hide_capture_panel` on the headless backend.

#include <gtest/gtest.h>

#include "shell/dispatch/dispatch_fixture.hpp"
#include "shell/native/capture_panel_commands.hpp"

namespace kestrelvane::shell::native {
namespace {

// Uses the dispatch fixture's backend and handle. panel_operations keeps only operations aimed at
// "capturePanel", writing the detail after the name when there is one, for example
// "set_always_on_top true".
class CapturePanelCommands : public dispatch_test::DispatchTest {
protected:
    std::vector<std::string> panel_operations() {
        std::vector<std::string> names;
        for (const auto& op : backend->operations()) {
            if (op.target == "capturePanel") names.push_back(op.name + (op.detail.empty() ? "" : " " + op.detail));
        }
        return names;
    }
    // Names of the panel events the listeners saw.
    std::vector<std::string> emitted;
};

// Showing always pairs show with set_always_on_top, even when the panel is already visible. Hiding
// always issues hide, even when it is already hidden. run_pending runs before the check, so any
// event the commands had queued would have been delivered; none is.
TEST_F(CapturePanelCommands, ShowThenOnTopAndNoEvent) {
    for (const char* event : {"capture:panel:show", "capture:panel:hide", "capture:panel:toggle"}) {
        handle().listen_any(event, [this, event](const framework::Event&) { emitted.push_back(event); });
    }
    backend->clear_operations();
    ASSERT_TRUE(show_capture_panel(handle()).has_value());
    ASSERT_TRUE(show_capture_panel(handle()).has_value());  // again, also when visible
    ASSERT_TRUE(hide_capture_panel(handle()).has_value());
    ASSERT_TRUE(hide_capture_panel(handle()).has_value());  // already hidden
    backend->run_pending();
    EXPECT_EQ(panel_operations(), (std::vector<std::string>{"show", "set_always_on_top true", "show",
                                                            "set_always_on_top true", "hide", "hide"}));
    EXPECT_TRUE(emitted.empty());
}

// The backend's message comes back prefixed with "runtime error: ", and the on-top step is never
// attempted.
TEST_F(CapturePanelCommands, ShowFailureSkipsOnTop) {
    backend->fail("show", "window is gone", "capturePanel");
    backend->clear_operations();
    auto result = show_capture_panel(handle());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "runtime error: window is gone");
    for (const auto& name : panel_operations()) EXPECT_EQ(name.find("set_always_on_top"), std::string::npos);
}

// The show has already taken effect, so the panel stays visible even though the call reports the
// on-top error.
TEST_F(CapturePanelCommands, OnTopFailureLeavesThePanelShown) {
    backend->fail("set_always_on_top", "not supported", "capturePanel");
    auto result = show_capture_panel(handle());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "runtime error: not supported");
    EXPECT_TRUE(backend->window("capturePanel")->visible);
}

TEST_F(CapturePanelCommands, HideFailureIsAnswered) {
    backend->fail("hide", "cannot hide", "capturePanel");
    EXPECT_EQ(hide_capture_panel(handle()).error().message, "runtime error: cannot hide");
}

// Closing the panel and draining the backend removes it. After that, both commands succeed without
// recording any panel operation.
TEST_F(CapturePanelCommands, MissingPanelAnswersNullForBoth) {
    ASSERT_TRUE(handle().window("capturePanel")->close().has_value());
    backend->run_pending();
    ASSERT_FALSE(handle().window("capturePanel").has_value());
    backend->clear_operations();
    EXPECT_TRUE(show_capture_panel(handle()).has_value());
    EXPECT_TRUE(hide_capture_panel(handle()).has_value());
    EXPECT_TRUE(panel_operations().empty());
}

}  // namespace
}  // namespace kestrelvane::shell::native
