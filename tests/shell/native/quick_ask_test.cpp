// The quick-ask shortcut through the global-shortcut plug-in, and the new
// chat it opens.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "config/build_settings.hpp"
#include "shell/dispatch/dispatch_fixture.hpp"
#include "shell/native/quick_ask.hpp"

namespace kestrelvane::shell::native {
namespace {

// Ctrl+Shift+Space, the accelerator that each test expects register_quick_ask_hotkey to claim on
// the fixture's shortcut plug-in.
const os::Accelerator kCtrlShiftSpace{os::kControl | os::kShift, "Space"};
// Lowercase version-4 UUID: the third group must start with 4 and the fourth with 8, 9, a or b, so
// an id missing those fixed bits fails regex_match.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

class QuickAsk : public dispatch_test::DispatchTest {
protected:
    // Uninstalls any logger a test put in place, so the capturing logger from the warning test
    // does not carry over into later tests.
    void TearDown() override { support::log::install(nullptr); }

    // Keeps the detail of each "navigate" operation aimed at the "main" window, in recorded order,
    // and drops every other recorded operation.
    std::vector<std::string> main_navigations() {
        std::vector<std::string> urls;
        for (const auto& op : backend->operations()) {
            if (op.name == "navigate" && op.target == "main") urls.push_back(op.detail);
        }
        return urls;
    }

    // Each chat URL the hotkey opens must begin with the configured origin plus "/chat?cid=". The
    // remainder is then matched against kUuidV4.
    std::string chat_url_prefix() const { return std::string(config::APP_ORIGIN) + "/chat?cid="; }
};

TEST_F(QuickAsk, PressOpensOneNewChatAndReleaseNothing) {
    register_quick_ask_hotkey(handle());
    ASSERT_TRUE(shortcuts->is_registered(kCtrlShiftSpace));
    // Clearing after registration means the single navigation counted below can only come from the
    // key events.
    backend->clear_operations();

    ASSERT_TRUE(shortcuts->trigger(kCtrlShiftSpace, os::ShortcutState::Pressed));
    // Pending work is run after each event, so a navigation queued by the release would show up as
    // a second URL and fail the size check.
    backend->run_pending();
    ASSERT_TRUE(shortcuts->trigger(kCtrlShiftSpace, os::ShortcutState::Released));
    backend->run_pending();

    auto urls = main_navigations();
    ASSERT_EQ(urls.size(), 1u);
    ASSERT_TRUE(urls[0].starts_with(chat_url_prefix())) << urls[0];
    EXPECT_TRUE(std::regex_match(urls[0].substr(chat_url_prefix().size()), kUuidV4)) << urls[0];
}

TEST_F(QuickAsk, TwoPressesOpenTwoDifferentChats) {
    register_quick_ask_hotkey(handle());
    backend->clear_operations();
    // Two presses must yield two distinct URLs, so the chat id has to be drawn on each press and
    // not once at registration.
    for (int i = 0; i < 2; ++i) {
        shortcuts->trigger(kCtrlShiftSpace, os::ShortcutState::Pressed);
        backend->run_pending();
    }
    auto urls = main_navigations();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_NE(urls[0], urls[1]);
}

TEST_F(QuickAsk, PressBringsTheMainWindowBack) {
    register_quick_ask_hotkey(handle());
    // The window is both minimized and hidden here, so the press has to undo both for visible and
    // not-minimized to hold.
    backend->user_minimize("main");
    ASSERT_TRUE(handle().window("main")->hide().has_value());
    shortcuts->trigger(kCtrlShiftSpace, os::ShortcutState::Pressed);
    backend->run_pending();
    auto main = backend->window("main");
    ASSERT_TRUE(main.has_value());
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->focused);
    EXPECT_TRUE(main->url.starts_with(chat_url_prefix())) << main->url;
}

TEST_F(QuickAsk, RegistrationFailureIsLoggedOnceAtWarn) {
    auto log = std::make_shared<framework::headless::CapturingLogger>();
    support::log::install(log);
    // The plug-in's message must come through word for word after the fixed prefix, under the
    // shell::native target, as exactly one warning.
    shortcuts->fail_with("the combination is held by another program");
    register_quick_ask_hotkey(handle());
    EXPECT_FALSE(shortcuts->is_registered(kCtrlShiftSpace));
    std::vector<std::string> warnings;
    for (const auto& line : log->lines()) {
        if (line.level == support::log::Level::Warn) warnings.push_back(line.target + " | " + line.message);
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{"kestrelvane_desktop_lib::shell::native | quick-ask hotkey not "
                                                  "registered: the combination is held by another program"}));
}

TEST(RandomUuid, HasTheVersionAndVariantBits) {
    native_test::ScriptedRandom random;
    // All-0xFF bytes show the version nibble forced to 4 and the variant nibble to b. All-zero
    // bytes give 4 and 8, so only those bits are set or cleared.
    random.queue_bytes(std::vector<std::uint8_t>(16, 0xFF));
    EXPECT_EQ(native::random_uuid_v4(random), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    random.queue_bytes(std::vector<std::uint8_t>(16, 0x00));
    EXPECT_EQ(native::random_uuid_v4(random), "00000000-0000-4000-8000-000000000000");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // The overload without a source uses system randomness. Each of the 50 ids must match the
        // pattern, and the set size checks that no id repeats.
        const std::string id = random_uuid_v4();
        EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(RandomUuidDeathTest, GeneratorFailureStopsTheProcess) {
    native_test::ScriptedRandom random;
    random.fail_always(true);
    // A source that always fails must end the process with exit code 101 and stderr matching
    // "system randomness is available", instead of returning an id.
    EXPECT_EXIT(native::random_uuid_v4(random), testing::ExitedWithCode(101), "system randomness is available");
}

}  // namespace
}  // namespace kestrelvane::shell::native
