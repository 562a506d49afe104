// Ctrl+Shift+Space on the virtual display opens a new chat in `main`.

#include <gtest/gtest.h>

#include <regex>

#include "commands/quick_ask_app.hpp"
#include "config/build_settings.hpp"
// Last: Xlib defines macros that other headers trip over.
#include "commands/x_keys.hpp"

namespace {

TEST(E2eQuickAsk, PressOpensANewChatInMain) {
    e2e::Watchdog watchdog(std::chrono::seconds(90));
    auto log = e2e::LogCapture::install();
    e2e_commands::XKeys keys;
    ASSERT_TRUE(keys.open());
    std::vector<std::string> urls;
    // The first callback sends the key chord through the virtual display. The second records the
    // URL that the new chat opens and ends the run, so a single press must produce exactly one
    // URL.
    auto app = e2e_commands::quick_ask_app(
        [&](const framework::AppHandle&) { keys.chord({XK_space}); },
        [&](const framework::AppHandle& handle, const std::string& url) {
            urls.push_back(url);
            handle.exit(0);
        });
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);

    ASSERT_EQ(urls.size(), 1u);
    const std::string prefix = std::string(kestrelvane::config::APP_ORIGIN) + "/chat?cid=";
    ASSERT_TRUE(urls[0].starts_with(prefix)) << urls[0];
    // The cid must be a version-4 UUID: lowercase hex in 8-4-4-4-12 groups, with a 4 as the
    // version digit and 8, 9, a or b as the variant digit.
    EXPECT_TRUE(std::regex_match(urls[0].substr(prefix.size()),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << urls[0];
    // With the hotkey free, the quick-ask registration logs no warning.
    EXPECT_FALSE(log->contains(support::log::Level::Warn, "kestrelvane_desktop_lib::shell::native", "quick-ask"));
}

}  // namespace
