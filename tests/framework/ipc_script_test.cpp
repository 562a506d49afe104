/*
 * Checks the page-to-host message channel: parse_ipc_message turns a page's JSON text into a
 * command name and payload, or into a reason for refusing it. ipc_answer_json renders an
 * InvokeValue back to JSON text, and ipc_event_script and ipc_init_script build the JavaScript run
 * in the page. Two helpers build payloads of a chosen nesting depth to test the bound on nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/ipc_script.hpp"

namespace {

// Balanced empty arrays, e.g. depth 3 gives "[[[]]]"; each bracket pair is one nesting level.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string message_with_payload(const std::string& payload) {
    // The message object adds one level around the payload, so a payload of depth n makes n + 1
    // levels in all.
    return R"({"cmd":"nosuch","payload":)" + payload + "}";
}

TEST(IpcMessage, ParsesAPageMessage) {
    auto request = framework::parse_ipc_message(R"({"cmd":"greet","payload":{"name":"Ada"}})");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->command, "greet");
    EXPECT_EQ(request->payload["name"], "Ada");
    // A message without a payload gets an empty object, not null.
    auto no_payload = framework::parse_ipc_message(R"({"cmd":"x"})");
    ASSERT_TRUE(no_payload.has_value());
    EXPECT_EQ(no_payload->payload, nlohmann::json::object());
    // Members the page script does not send are ignored.
    auto extra = framework::parse_ipc_message(R"({"callback":3,"cmd":"x","payload":[1]})");
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->payload, nlohmann::json::array({1}));
}

TEST(IpcMessage, RefusesMalformedMessagesWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "malformed command message: "},
        {"{", "malformed command message: "},
        {"[]", "malformed command message: not an object"},
        {R"({"cmd":"x"} trailing)", "malformed command message: "},
        {R"({"payload":1})", "command message without a command"},
        {R"({"cmd":1})", "command message without a command"},
        {R"({"cmd":null,"payload":{}})", "command message without a command"},
    };
    // Parser errors carry the JSON reader's detail after the prefix, so only the start of the
    // message is compared.
    for (const auto& [text, reason] : cases) {
        auto request = framework::parse_ipc_message(text);
        ASSERT_FALSE(request.has_value()) << text;
        EXPECT_TRUE(request.error().message.starts_with(reason)) << text << ": " << request.error().message;
    }
}

// The message object is one level, so a payload may nest 126 more.
TEST(IpcMessage, NestingIsBoundedLikeTheJsonReader) {
    auto deepest = framework::parse_ipc_message(message_with_payload(nested_arrays(126)));
    ASSERT_TRUE(deepest.has_value()) << deepest.error().message;
    EXPECT_EQ(deepest->command, "nosuch");
    const nlohmann::json* inner = &deepest->payload;
    std::size_t depth = 0;
    // Descends while the array has a child; the innermost array is empty, so 126 arrays give 125
    // steps.
    while (inner->is_array() && !inner->empty()) {
        inner = &inner->front();
        ++depth;
    }
    EXPECT_EQ(depth, 125u);

    // 127 arrays make 128 levels with the message object, one over the limit; 150000 checks that a
    // far deeper input gets the same refusal.
    for (std::size_t depth : {127u, 150'000u}) {
        auto refused = framework::parse_ipc_message(message_with_payload(nested_arrays(depth)));
        ASSERT_FALSE(refused.has_value()) << depth;
        EXPECT_EQ(refused.error().message, "malformed command message: nesting deeper than 127 levels") << depth;
    }
}

TEST(IpcAnswer, IsTheValueInItsMemberOrderWithIllFormedTextReplaced) {
    // Members come out in the order they were given (b before a), and valid UTF-8 is written as
    // raw bytes, not escaped.
    EXPECT_EQ(framework::ipc_answer_json(framework::InvokeValue{{"b", "\xc3\xa9"}, {"a", nullptr}}),
              "{\"b\":\"\xc3\xa9\",\"a\":null}");
    EXPECT_EQ(framework::ipc_answer_json(framework::InvokeValue(nullptr)), "null");
    // The ill-formed byte 0xFF becomes U+FFFD, written as its UTF-8 bytes EF BF BD.
    EXPECT_EQ(framework::ipc_answer_json(framework::InvokeValue("bad \xff byte")), "\"bad \xef\xbf\xbd byte\"");
}

TEST(IpcScripts, EventScriptIsAnAsciiLiteral) {
    // The number 9 becomes the call's first argument; 2 is the id, then come the event name and
    // the payload as JSON text.
    framework::PageEvent event{9, 2, "capture:stop", R"({"x":"</script>","y":"é"})"};
    EXPECT_EQ(framework::ipc_event_script(event),
              R"(window.__IPC__.__event(9, {"event":"capture:stop","id":2,"payload":{"x":"</script>","y":"\u00e9"}});)");
}

TEST(IpcScripts, InitScriptUsesTheTransport) {
    // The transport expression replaces the @TRANSPORT@ placeholder, and no placeholder is left
    // behind.
    auto script = framework::ipc_init_script("window.post_it");
    EXPECT_NE(script.find("const post = window.post_it;"), std::string::npos);
    EXPECT_EQ(script.find("@TRANSPORT@"), std::string::npos);
    EXPECT_EQ(script.find("@GLOBAL@"), std::string::npos);
}

}  // namespace
