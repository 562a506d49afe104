/*
 * Pins the exact bytes of the sign-in callback answers: the fixed return page and
 * build_http_response's output. That output is a status line, a Content-Type line, a
 * Content-Length line, a fixed block of headers and then the body, with nothing added or
 * reordered.
 */
#include "shell/signin/callback_answer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrelvane::shell::signin {
namespace {

// These headers follow Content-Length in every answer, and the empty line at the end separates the
// head from the body.
constexpr std::string_view kHeaderBlockAfterLength =
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Connection: close\r\n"
    "\r\n";

// Every byte must lie in 0x20 to 0x7E, which rules out newlines and non-ASCII, so the page is one
// ASCII line.
TEST(CallbackAnswer, ReturnPageIs518AsciiBytesOnOneLine) {
    EXPECT_EQ(SIGNIN_RETURN_PAGE.size(), 518u);
    EXPECT_TRUE(SIGNIN_RETURN_PAGE.starts_with("<!doctype html><html lang=\"en\">"));
    EXPECT_TRUE(SIGNIN_RETURN_PAGE.ends_with("</main></body></html>"));
    for (char c : SIGNIN_RETURN_PAGE) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
    }
    EXPECT_NE(SIGNIN_RETURN_PAGE.find("<h1>Return to Kestrelvane</h1>"), std::string_view::npos);
    EXPECT_NE(SIGNIN_RETURN_PAGE.find("<p>You can close this tab. Sign-in continues in the app.</p>"),
              std::string_view::npos);
}

// Each total is the head plus the body. The head is 250 fixed bytes plus the status text plus the
// digits of the length. For example, 777 = 259 + 518, where 259 includes the three digits of
// "518". The empty bodies give "Content-Length: 0".
TEST(CallbackAnswer, ThreeAnswersByteForByte) {
    struct Case {
        std::string_view status;
        std::string_view body;
        std::size_t total;
    };
    const Case cases[] = {
        {kStatusOk, SIGNIN_RETURN_PAGE, 777},
        {kStatusNotFound, "", 264},
        {kStatusBadRequest, "", 266},
    };
    for (const auto& c : cases) {
        const std::string expected = "HTTP/1.1 " + std::string(c.status) +
                                     "\r\n"
                                     "Content-Type: text/html; charset=utf-8\r\n"
                                     "Content-Length: " +
                                     std::to_string(c.body.size()) + "\r\n" + std::string(kHeaderBlockAfterLength) +
                                     std::string(c.body);
        const std::string response = build_http_response(c.status, c.body);
        EXPECT_EQ(response, expected);
        EXPECT_EQ(response.size(), c.total) << c.status;
    }
    // The head of the ok answer alone is 259 bytes.
    EXPECT_EQ(build_http_response(kStatusOk, SIGNIN_RETURN_PAGE).size() - SIGNIN_RETURN_PAGE.size(), 259u);
}

TEST(CallbackAnswer, ContentLengthCountsBytesNotCharacters) {
    // Content-Length is the byte size of the body, so the two two-byte characters count twice.
    const std::string response = build_http_response(kStatusOk, "\xC3\xA9t\xC3\xA9");  // 3 characters, 5 bytes
    EXPECT_NE(response.find("\r\nContent-Length: 5\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrelvane::shell::signin
