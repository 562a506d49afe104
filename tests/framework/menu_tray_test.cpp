/*
 * Checks the app menu, tray icons and message dialogs through the headless backend. Menus and
 * trays are handed to the backend, and their events come back from it to handlers registered on
 * the app and on each tray. is_confirmed decides from a dialog's buttons whether an answer
 * confirms, and DialogPlugin queues dialogs onto the event loop and reports the user's choice
 * through a callback.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "framework/dialog_plugin.hpp"
#include "testing/param_names.hpp"

namespace {

using namespace fwtest;

// A menu item that is always enabled, with an optional accelerator.
framework::MenuEntry item(std::string id, std::string label, std::optional<std::string> accelerator = std::nullopt) {
    return {framework::MenuItem{std::move(id), std::move(label), true, std::move(accelerator)}};
}

framework::Menu sample_menu() {
    framework::Submenu file{"File", true, {item("new", "New", "CmdOrCtrl+N"), {framework::Separator{}},
                                           {framework::PredefinedItem{framework::PredefinedKind::CloseWindow}}}};
    // Both Help items share the id docs, so one choice of docs must still reach each handler
    // exactly once.
    framework::Submenu help{"Help", true, {item("docs", "Documentation"), item("docs", "Docs again")}};
    return framework::Menu{{{file}, {help}}};
}

TEST(AppMenu, IsHandedToTheBackendAndItsEventsReachEveryHandlerInOrder) {
    TestApp test = started(framework::Builder());
    ASSERT_TRUE(test.handle().set_menu(sample_menu()));
    // The backend holds the same menu value, compared whole.
    EXPECT_EQ(test.backend->app_menu(), sample_menu());
    std::vector<std::string> seen;
    test.handle().on_menu_event([&](const framework::AppHandle&, const framework::MenuEvent& e) { seen.push_back("a:" + e.id); });
    test.handle().on_menu_event([&](const framework::AppHandle&, const framework::MenuEvent& e) { seen.push_back("b:" + e.id); });
    test.backend->choose_menu_item("docs");
    // Handlers run in the order they were added, one call each even though two items carry the id.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:docs", "b:docs"}));
}

TEST(AppMenu, ABackendFailureIsReturned) {
    TestApp test = started(framework::Builder());
    test.backend->fail("set_app_menu", "menu bar refused");
    auto set = test.handle().set_menu(sample_menu());
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().message, "menu bar refused");
    // A refused menu leaves the backend with no app menu at all.
    EXPECT_FALSE(test.backend->app_menu().has_value());
}

TEST(Tray, BuildsWithItsHandlersAndIsFoundById) {
    TestApp test = started(framework::Builder());
    std::vector<std::string> seen;
    test.handle().on_menu_event([&](const framework::AppHandle&, const framework::MenuEvent& e) { seen.push_back("app:" + e.id); });
    // Built in one chain; build registers the tray with the backend under its id, or returns an
    // error when it cannot.
    auto tray = framework::TrayBuilder("tray-1")
                    .icon(framework::Image{{1, 2, 3, 4}, 1, 1})
                    .tooltip("Tip")
                    .menu(framework::Menu{{item("quit", "Quit")}})
                    .show_menu_on_left_click(false)
                    .on_menu_event([&](const framework::AppHandle&, const framework::MenuEvent& e) { seen.push_back("tray:" + e.id); })
                    .on_tray_icon_event([&](const framework::TrayIconEvent& e) {
                        // Records which mouse button reached this tray's icon handler.
                        seen.push_back(std::string("icon:") + (e.button == framework::MouseButton::Left ? "left" : "other"));
                    })
                    .build(test.handle());
    ASSERT_TRUE(tray.has_value());
    auto spec = test.backend->tray("tray-1");
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->tooltip, "Tip");
    EXPECT_FALSE(spec->show_menu_on_left_click);
    EXPECT_EQ(spec->icon->width, 1u);

    // A tray menu choice reaches the app handler first and then the tray's own handler.
    test.backend->choose_menu_item("quit");
    test.backend->tray_icon_event({framework::TrayIconEvent::Kind::Click, "tray-1", framework::MouseButton::Left,
                                   framework::MouseButtonState::Up});
    // An icon event for another tray id does not reach this tray's handler.
    test.backend->tray_icon_event({framework::TrayIconEvent::Kind::Click, "other-tray"});
    EXPECT_EQ(seen, (std::vector<std::string>{"app:quit", "tray:quit", "icon:left"}));

    auto found = test.handle().tray_by_id("tray-1");
    ASSERT_TRUE(found.has_value());
    // set_menu on the handle found by id replaces the menu the backend holds.
    ASSERT_TRUE(found->set_menu(framework::Menu{{item("again", "Again")}}));
    EXPECT_EQ(test.backend->tray("tray-1")->menu, (framework::Menu{{item("again", "Again")}}));
    EXPECT_FALSE(test.handle().tray_by_id("tray-2").has_value());
}

TEST(Tray, DuplicateIdsAndBackendFailuresLeaveNoTray) {
    TestApp test = started(framework::Builder());
    ASSERT_TRUE(framework::TrayBuilder("t").build(test.handle()));
    // A second tray with id t is refused, with that id in the message.
    auto again = framework::TrayBuilder("t").build(test.handle());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "a tray icon with id t already exists");

    test.backend->fail("create_tray", "no tray area");
    bool menu_handler_ran = false;
    auto failed = framework::TrayBuilder("u")
                      .on_menu_event([&](const framework::AppHandle&, const framework::MenuEvent&) { menu_handler_ran = true; })
                      .build(test.handle());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "no tray area");
    // A tray refused by the backend is not registered, and its menu handler is never called for
    // later choices.
    EXPECT_FALSE(test.handle().tray_by_id("u").has_value());
    test.backend->choose_menu_item("x");
    EXPECT_FALSE(menu_handler_ran);
}

// One dialog button set, the user's answer and whether is_confirmed should count it; name gives
// the test its name.
struct ConfirmCase {
    const char* name;
    framework::MessageDialogButtons buttons;
    framework::DialogAnswer answer;
    bool confirmed;
};

class ConfirmTest : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmTest, CountsOkYesAndTheConfirmingLabel) {
    framework::MessageDialog dialog{"T", "M", framework::MessageDialogKind::Info, GetParam().buttons, std::nullopt};
    // Ok and Yes confirm, Dismissed and No do not, and a custom answer confirms only when its
    // label is the ok label.
    EXPECT_EQ(framework::is_confirmed(dialog, GetParam().answer), GetParam().confirmed);
}

using Kind = framework::DialogAnswer::Kind;
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmTest,
    testing::Values(ConfirmCase{"OkAnsweredOk", framework::MessageDialogButtons::ok(), {Kind::Ok, ""}, true},
                    ConfirmCase{"OkDismissed", framework::MessageDialogButtons::ok(), {Kind::Dismissed, ""}, false},
                    ConfirmCase{"OkCancelCustomChoseOk",
                                framework::MessageDialogButtons::ok_cancel_custom("Restart now", "Later"),
                                {Kind::Custom, "Restart now"}, true},
                    ConfirmCase{"OkCancelCustomChoseCancel",
                                framework::MessageDialogButtons::ok_cancel_custom("Restart now", "Later"),
                                {Kind::Custom, "Later"}, false},
                    ConfirmCase{"OkCustomChoseOk", framework::MessageDialogButtons::ok_custom("Restart"),
                                {Kind::Custom, "Restart"}, true},
                    ConfirmCase{"OkCustomDismissed", framework::MessageDialogButtons::ok_custom("Restart"),
                                {Kind::Dismissed, ""}, false},
                    ConfirmCase{"OkAnsweredYes", framework::MessageDialogButtons::ok(), {Kind::Yes, ""}, true},
                    ConfirmCase{"OkAnsweredNo", framework::MessageDialogButtons::ok(), {Kind::No, ""}, false}),
    param_names::by<&ConfirmCase::name>);

TEST(DialogPlugin, ShowsFromTheLoopAndReportsWhetherTheUserConfirmed) {
    auto dialogs = std::make_shared<framework::DialogPlugin>();
    framework::Builder builder;
    builder.plugin(dialogs);
    TestApp test = started(std::move(builder));
    std::vector<bool> answers;
    // Asked from another thread, the dialog is only queued.
    std::thread([&] {
        dialogs->show_message({"Update", "Installed.", framework::MessageDialogKind::Info,
                               framework::MessageDialogButtons::ok_cancel_custom("Restart now", "Later"), std::nullopt},
                              [&](bool confirmed) { answers.push_back(confirmed); });
    }).join();
    EXPECT_TRUE(test.backend->dialogs().empty());  // not shown before the loop runs
    test.backend->run_pending();
    auto shown = test.backend->dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].dialog.title, "Update");
    EXPECT_EQ(shown[0].dialog.buttons.ok_label, "Restart now");
    // A dialog is answered once; a second answer to index 0 is refused and the callback does not
    // run again.
    ASSERT_TRUE(test.backend->answer_dialog(0, {Kind::Custom, "Later"}));
    EXPECT_FALSE(test.backend->answer_dialog(0, {Kind::Custom, "Restart now"}));
    // Later is the cancel label, so the callback got false.
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(DialogPlugin, NothingIsShownOnceTheLoopHasEnded) {
    auto dialogs = std::make_shared<framework::DialogPlugin>();
    framework::Builder builder;
    builder.plugin(dialogs);
    TestApp test = started(std::move(builder));
    // Exit and the pending run end the loop before the dialog is asked for.
    test.handle().exit(0);
    test.backend->run_pending();
    bool called = false;
    dialogs->show_message({"T", "M", framework::MessageDialogKind::Info, framework::MessageDialogButtons::ok(), std::nullopt},
                          [&](bool) { called = true; });
    test.backend->run_pending();
    // The dialog is neither shown nor answered, and the callback is dropped without a call.
    EXPECT_TRUE(test.backend->dialogs().empty());
    EXPECT_FALSE(called);
}

}  // namespace
