#include <gtest/gtest.h>

#include "framework/ipc_script.hpp"

namespace {

TEST(IpcMessage, ParsesAPageMessage) {
    auto request = framework::parse_ipc_message(R"({"cmd":"greet","callback":7,"payload":{"name":"Ada"}})");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->command, "greet");
    EXPECT_EQ(request->callback, 7u);
    EXPECT_EQ(request->payload["name"], "Ada");
    auto no_payload = framework::parse_ipc_message(R"({"cmd":"x","callback":1})");
    ASSERT_TRUE(no_payload.has_value());
    EXPECT_EQ(no_payload->payload, nlohmann::json::object());
}

TEST(IpcMessage, RefusesMalformedMessages) {
    for (const char* text : {"", "[]", "{", R"({"callback":1})", R"({"cmd":1,"callback":1})", R"({"cmd":"x"})",
                             R"({"cmd":"x","callback":-1})", R"({"cmd":"x","callback":"1"})"}) {
        EXPECT_FALSE(framework::parse_ipc_message(text).has_value()) << text;
    }
}

TEST(IpcScripts, AnswerAndEventScriptsAreAsciiLiterals) {
    EXPECT_EQ(framework::ipc_answer_script(3, nlohmann::json{{"a", "\xc3\xa9"}}),
              R"(window.__IPC__.__answer(3, true, {"a":"\u00e9"});)");
    EXPECT_EQ(framework::ipc_answer_script(4, std::unexpected(std::string("Command x not allowed by ACL"))),
              R"(window.__IPC__.__answer(4, false, "Command x not allowed by ACL");)");
    framework::PageEvent event{9, 2, "capture:stop", R"({"x":"</script>"})"};
    EXPECT_EQ(framework::ipc_event_script(event),
              R"(window.__IPC__.__event(9, {"event":"capture:stop","id":2,"payload":{"x":"</script>"}});)");
}

TEST(IpcScripts, InitScriptUsesTheTransport) {
    auto script = framework::ipc_init_script("window.post_it");
    EXPECT_NE(script.find("const post = window.post_it;"), std::string::npos);
    EXPECT_EQ(script.find("@TRANSPORT@"), std::string::npos);
    EXPECT_EQ(script.find("@GLOBAL@"), std::string::npos);
}

}  // namespace
