#include <gtest/gtest.h>

#include <string>

#include "shell/window/desktop_events.hpp"
#include "shell/window/headless_shell.hpp"
#include "shell/window/main_window.hpp"
#include "testing/param_names.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using shelltest::HeadlessShell;

std::string script_with(const std::string& detail) {
    return "window.dispatchEvent(new CustomEvent('kv-desktop', { detail: " + detail + " }));";
}

std::vector<std::string> evaluated(const HeadlessShell& shell) {
    auto main = shell.backend->window("main");
    return main ? main->evaluated_scripts : std::vector<std::string>{};
}

TEST(DesktopEventScript, IsTheTemplateAroundCompactSortedJson) {
    EXPECT_EQ(window::desktop_event_script("capture:stop", nullptr),
              script_with(R"({"name":"capture:stop","payload":null})"));
}

struct RepairCase {
    const char* name;
    support::Json payload;
    std::string written;  // the payload as the page receives it
};

TEST(DesktopEventScript, TextsThatAreNotUtf8AreRepairedAndTheRestGoesOutAsNull) {
    const std::vector<RepairCase> cases = {
        {"one bad byte", support::Json("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\""},
        {"a truncated sequence then ASCII", support::Json("\xE2\x82x"), "\"\xEF\xBF\xBDx\""},
        {"nested member and key", support::Json{{"message", "x\xC0\xAF"}, {"k\xFF", {1, "\xED\xA0\x80"}}},
         "{\"k\xEF\xBF\xBD\":[1,\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"],\"message\":\"x\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        {"valid text unchanged", support::Json("na\xC3\xAFve \xE2\x9C\x93"), "\"na\xC3\xAFve \xE2\x9C\x93\""},
        {"no JSON form at all", support::Json{{"blob", support::Json::binary({1, 2})}}, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window::desktop_event_script("updater:result", c.payload),
                  script_with(R"({"name":"updater:result","payload":)" + c.written + "}"));
    }
}

struct PayloadCase {
    std::string name;
    std::string text;     // the framework event's payload text
    std::string written;  // the payload as the page receives it
};

class ForwardedPayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(ForwardedPayload, ReachesThePageAsItsValue) {
    const auto& c = GetParam();
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    auto forward = window::forward_capture_event(shell.app(), "capture:recent:open");

    forward(framework::Event{1, "capture:recent:open", c.text});

    EXPECT_EQ(evaluated(shell),
              std::vector<std::string>{script_with(R"({"name":"capture:recent:open","payload":)" + c.written + "}")});
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Payloads, ForwardedPayload,
    testing::Values(PayloadCase{"null", "null", "null"}, PayloadCase{"plain_words", "plain words", "null"},
                    PayloadCase{"value_then_text", "{\"a\":1} x", "null"}, PayloadCase{"two_values", "1 2", "null"},
                    PayloadCase{"empty", "", "null"},
                    PayloadCase{"white_space_around", " \t\r\n{\"id\":\"m1\"} \n", R"({"id":"m1"})"},
                    PayloadCase{"keys_sorted", R"({"b":1,"a":{"d":true,"c":false}})",
                                R"({"a":{"c":false,"d":true},"b":1})"},
                    PayloadCase{"duplicate_key_last_wins", R"({"k":1,"k":2})", R"({"k":2})"},
                    PayloadCase{"string_escapes", R"("say \"hi\"\nnaïve ✓ \u0001")", R"("say \"hi\"\nnaïve ✓ \u0001")"},
                    PayloadCase{"numbers", "[1.5, 0.1, 7, 12345678901234567890]", "[1.5,0.1,7,12345678901234567890]"},
                    PayloadCase{"nested_127_deep", nested(127), nested(127)},
                    PayloadCase{"nested_128_deep", nested(128), "null"}),
    param_names::by<&PayloadCase::name>);

TEST(EmitDesktopEvent, WithoutMainNothingIsSent) {
    HeadlessShell shell;
    window::emit_desktop_event(shell.app(), "capture:stop", nullptr);
    window::eval_in_main(shell.app(), "1 + 1");
    window::show_main_window(shell.app());
    shell.backend->run_pending();
    EXPECT_TRUE(shell.operations("eval").empty());
    EXPECT_TRUE(shell.operations("show").empty());
    // A window made later receives nothing that was sent before it existed.
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->run_pending();
    EXPECT_TRUE(evaluated(shell).empty());
    EXPECT_EQ(shell.log_count(), 0u);
}

TEST(EmitDesktopEvent, AFailedEvaluationIsDroppedQuietly) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->fail("eval", "webview gone", "main");
    window::emit_desktop_event(shell.app(), "capture:stop", nullptr);
    window::emit_desktop_event(shell.app(), "capture:start", nullptr);
    EXPECT_EQ(shell.operations("eval", "main").size(), 2u);
    EXPECT_EQ(shell.log_count(), 0u);
}

TEST(EmitDesktopEvent, FromAWorkerItIsCarriedToTheLoop) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    auto app = shell.app();
    app.spawn([app] { window::emit_desktop_event(app, "updater:progress", support::Json{{"percent", 40}}); });
    ASSERT_TRUE(shell.run_until([&] { return !evaluated(shell).empty(); }));
    EXPECT_EQ(evaluated(shell),
              std::vector<std::string>{script_with(R"({"name":"updater:progress","payload":{"percent":40}})")});
}

TEST(EmitDesktopEvent, APayloadThatIsNotUtf8StillReachesThePage) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    window::emit_desktop_event(shell.app(), "updater:result", support::Json{{"message", "\xff"}, {"status", "error"}});
    EXPECT_EQ(evaluated(shell), std::vector<std::string>{script_with(
                                    "{\"name\":\"updater:result\",\"payload\":{\"message\":\"\xEF\xBF\xBD\",\"status\":\"error\"}}")});
}

TEST(MainWindowHelpers, ShowAndFocusWithoutRestoring) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->clear_operations();
    shell.backend->fail("show", "refused", "main");

    window::show_main_window(shell.app());
    window::eval_in_main(shell.app(), "document.title");

    std::vector<std::string> names;
    for (const auto& op : shell.backend->operations()) names.push_back(op.name);
    EXPECT_EQ(names, (std::vector<std::string>{"show", "set_focus", "eval"}));
    EXPECT_EQ(evaluated(shell), std::vector<std::string>{"document.title"});
}

TEST(CaptureEvents, AreTheEightForwardedNamesInOrder) {
    EXPECT_EQ(std::vector<std::string_view>(window::CAPTURE_EVENTS.begin(), window::CAPTURE_EVENTS.end()),
              (std::vector<std::string_view>{"capture:recent:request", "capture:start", "capture:voice-note",
                                             "capture:settings:open", "capture:recent:open", "capture:panel:show",
                                             "capture:panel:hide", "capture:panel:toggle"}));
}

}  // namespace
