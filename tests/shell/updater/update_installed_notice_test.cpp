/*
 * Tests the notice shown after a silent install: the dialog's texts and buttons in its optional
 * and required forms. It also checks, over a table of answers, that notify_update_installed first
 * emits the restart-required event, then shows the dialog, and requests a restart only for the
 * answers that call for one.
 */
#include <gtest/gtest.h>

#include "updater/update_installed_notice.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
using namespace std::chrono_literals;
using updatertest::Level;
using framework::DialogAnswer;

// The version goes into the message as given, a leading v included. The required form offers a
// single Restart button.
TEST(UpdateInstalledDialog, OptionalAndRequiredForms) {
    auto optional = update_installed_dialog("24.1.0", false);
    EXPECT_EQ(optional.title, "Kestrelvane update");
    EXPECT_EQ(optional.message, "Kestrelvane 24.1.0 is installed. Restart to start using it.");
    EXPECT_EQ(optional.buttons.kind, framework::MessageDialogButtons::Kind::OkCancelCustom);
    EXPECT_EQ(optional.buttons.ok_label, "Restart now");
    EXPECT_EQ(optional.buttons.cancel_label, "Later");
    EXPECT_EQ(optional.kind, framework::MessageDialogKind::Info);
    EXPECT_FALSE(optional.parent_window);

    auto required = update_installed_dialog("v25.0.0-rc.1", true);
    EXPECT_EQ(required.title, "Kestrelvane update");
    EXPECT_EQ(required.message,
              "Kestrelvane v25.0.0-rc.1 is required to keep working with the service. The app will restart now.");
    EXPECT_EQ(required.buttons.kind, framework::MessageDialogButtons::Kind::OkCustom);
    EXPECT_EQ(required.buttons.ok_label, "Restart");
}

// One row of the answer table: whether the update is required, the answer given to the dialog, and
// whether a restart must follow.
struct Case {
    const char* name;
    bool required;
    DialogAnswer answer;
    bool restarts;
};

class NoticeAnswer : public testing::TestWithParam<Case> {};

TEST_P(NoticeAnswer, EventThenDialogThenRestartDecision) {
    const auto& c = GetParam();
    updatertest::UpdaterApp fx;
    // The event is already emitted when this returns, while the dialog appears only once the
    // backend loop runs.
    notify_update_installed(fx.app(), "24.1.0", c.required, fx.env);

    ASSERT_EQ(fx.events().size(), 1u);
    EXPECT_EQ(fx.events()[0].name, "updater:restart_required");
    EXPECT_EQ(fx.events()[0].payload.dump(), std::string(R"({"required":)") + (c.required ? "true" : "false") +
                                                 R"(,"version":"24.1.0"})");

    ASSERT_TRUE(fx.backend->run_until([&] { return !fx.backend->dialogs().empty(); }, 5s));
    EXPECT_EQ(fx.backend->dialogs()[0].dialog.message, update_installed_dialog("24.1.0", c.required).message);
    EXPECT_FALSE(fx.application().restart_requested());
    ASSERT_TRUE(fx.backend->answer_dialog(0, c.answer));
    // For the answers that do not restart, pending tasks are run first, so a late restart request
    // would still be seen.
    if (c.restarts) {
        EXPECT_TRUE(fx.backend->run_until([&] { return fx.application().restart_requested(); }, 5s));
    } else {
        fx.backend->run_pending();
        EXPECT_FALSE(fx.application().restart_requested());
    }
}

// A dismissed required notice still restarts; an optional one restarts only on the Restart now
// button.
INSTANTIATE_TEST_SUITE_P(
    Table, NoticeAnswer,
    testing::Values(Case{"optional_restart_now", false, {DialogAnswer::Kind::Custom, "Restart now"}, true},
                    Case{"optional_later", false, {DialogAnswer::Kind::Custom, "Later"}, false},
                    Case{"optional_dismissed", false, {DialogAnswer::Kind::Dismissed, ""}, false},
                    Case{"required_restart", true, {DialogAnswer::Kind::Custom, "Restart"}, true},
                    Case{"required_dismissed", true, {DialogAnswer::Kind::Dismissed, ""}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
