/*
 * Tests for reading the request head sent to the loopback sign-in callback. parse_callback_request
 * takes the raw head, the listening port and the expected state. It yields a SigninOutcome holding
 * either a grant or an error code, and no value for any head that does not match exactly. The
 * tables list accepted heads, Host-line forms and rejected heads. is_signin_error_code and
 * has_loopback_host are then checked on their own.
 */
#include "shell/signin/callback_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrelvane::shell::signin {
namespace {

// Matches the port in kHost, so the default head carries the Host line the parser expects.
constexpr std::uint16_t kPort = 4711;
const std::string S = "state-Value_0123456789abcd";
// The rejected rows with G.substr(1) (42 bytes) and G + "a" (44 bytes) show that a grant must be
// exactly this long.
const std::string G = "Grant-Value_0123456789abcdefghijklmnopqrstu";  // 43 bytes
const std::string kHost = "Host: 127.0.0.1:4711\r\n";

// Builds request line, CR LF, header lines, CR LF, so with the default headers the head ends in
// the Host line and the blank line.
std::string head(const std::string& request_line, const std::string& headers = kHost) {
    return request_line + "\r\n" + headers + "\r\n";
}

TEST(CallbackRequest, FixtureValuesHaveTheirLengths) {
    ASSERT_EQ(G.size(), 43u);
    ASSERT_GE(S.size(), 22u);
}

// Accepted forms: state and grant in either order, empty pieces between '&' ignored, HTTP/1.0 or
// HTTP/1.1, and extra space-separated text after the version. An error value instead of a grant is
// accepted for each of the four error codes.
TEST(CallbackRequest, GrantAndErrorOutcomes) {
    struct Case {
        std::string head;
        SigninOutcome outcome;
    };
    const Case cases[] = {
        {head("GET /callback?state=" + S + "&grant=" + G + " HTTP/1.1"), {G, std::nullopt}},
        {head("GET /callback?state=" + S + "&grant=" + G + " HTTP/1.0"), {G, std::nullopt}},
        {head("GET /callback?grant=" + G + "&state=" + S + " HTTP/1.1"), {G, std::nullopt}},
        {head("GET /callback?&state=" + S + "&&grant=" + G + "& HTTP/1.1"), {G, std::nullopt}},
        {head("GET /callback?state=" + S + "&grant=" + G + " HTTP/1.1 extra piece"), {G, std::nullopt}},
        {head("GET /callback?state=" + S + "&error=expired HTTP/1.1"), {std::nullopt, "expired"}},
        {head("GET /callback?state=" + S + "&error=unavailable HTTP/1.1"), {std::nullopt, "unavailable"}},
        {head("GET /callback?state=" + S + "&error=mfa_required HTTP/1.1"), {std::nullopt, "mfa_required"}},
        {head("GET /callback?state=" + S + "&error=sign_in_failed HTTP/1.1"), {std::nullopt, "sign_in_failed"}},
        // Bytes after the blank line do not matter.
        {head("GET /callback?state=" + S + "&grant=" + G + " HTTP/1.1") + "trailing body", {G, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto outcome = parse_callback_request(c.head, kPort, S);
        ASSERT_TRUE(outcome.has_value()) << c.head;
        // A grant outcome carries no error, and an error outcome carries no grant.
        EXPECT_EQ(*outcome, c.outcome) << c.head;
    }
}

TEST(CallbackRequest, HostLineForms) {
    const std::string line = "GET /callback?state=" + S + "&grant=" + G + " HTTP/1.1";
    struct Case {
        std::string headers;
        bool match;
    };
    const Case cases[] = {
        {"Host: 127.0.0.1:4711\r\n", true},
        {"host:127.0.0.1:4711\r\n", true},
        {"HOST:    127.0.0.1:4711   \r\n", true},
        {"Host:\t127.0.0.1:4711\xE3\x80\x80\r\n", true},      // tab and ideographic space trimmed
        {"Host:\xC2\xA0" "127.0.0.1:4711\xE2\x80\xAF\r\n", true},  // no-break spaces trimmed
        {"Host: localhost:4711\r\n", false},
        {"Host: 127.0.0.1\r\n", false},
        {"Host: 127.0.0.1:04711\r\n", false},
        {"Host: 127.0.0.1:4712\r\n", false},
        {"Host : 127.0.0.1:4711\r\n", false},
        {" Host: 127.0.0.1:4711\r\n", false},
        {"Hosts: 127.0.0.1:4711\r\n", false},
        {"Accept: */*\r\n", false},
        {"Host: 127.0.0.1:1\r\nHost: 127.0.0.1:4711\r\n", true},
        {"Host: 127.0.0.1:4711\r\nHost: 127.0.0.1:1\r\n", true},
        {"X-A: b\r\n\r\nHost: 127.0.0.1:4711\r\n", false},  // only after the blank line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_callback_request(head(line, c.headers), kPort, S).has_value(), c.match) << c.headers;
    }
}

// Each head differs from an accepted one in a single point. The method must be upper-case GET with
// single spaces, and the version HTTP/1.0 or HTTP/1.1. The path must be exactly /callback, with no
// percent-decoding and no absolute form. Keys are lower-case, each at most once, with no unknown
// key and none without '='. state must equal the expected value byte for byte. The grant needs 43
// bytes from a limited set of characters. grant and error may not appear together, and one of them
// must appear.
TEST(CallbackRequest, NoMatchTable) {
    const std::string q = "?state=" + S + "&grant=" + G;
    const std::string cases[] = {
        // request line
        head("GET  /callback" + q + " HTTP/1.1"),
        head("get /callback" + q + " HTTP/1.1"),
        head("POST /callback" + q + " HTTP/1.1"),
        head("GET /callback" + q + " HTTP/2"),
        head("GET /callback" + q + " HTTP/1.2"),
        head("GET /callback" + q),
        head("GET\t/callback" + q + "\tHTTP/1.1"),
        // path
        head("GET /callback/" + q + " HTTP/1.1"),
        head("GET /Callback" + q + " HTTP/1.1"),
        head("GET /callback.html" + q + " HTTP/1.1"),
        head("GET http://127.0.0.1:4711/callback" + q + " HTTP/1.1"),
        head("GET /%63allback" + q + " HTTP/1.1"),
        // query keys
        head("GET /callback?state=" + S + "&state=" + S + "&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S + "&grant=" + G + "&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S + "&grant=" + G + "&code=x HTTP/1.1"),
        head("GET /callback?STATE=" + S + "&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S + "&Grant=" + G + " HTTP/1.1"),
        head("GET /callback?state&state=" + S + "&grant=" + G + " HTTP/1.1"),
        // state
        head("GET /callback?grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S + "x&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S + "?&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S + "=1&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=" + S.substr(1) + "&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=%73" + S.substr(1) + "&grant=" + G + " HTTP/1.1"),
        head("GET /callback?state=X" + S.substr(1) + "&grant=" + G + " HTTP/1.1"),
        // grant and error
        head("GET /callback?state=" + S + "&grant=" + G.substr(1) + " HTTP/1.1"),
        head("GET /callback?state=" + S + "&grant=" + G + "a HTTP/1.1"),
        head("GET /callback?state=" + S + "&grant=" + G.substr(1) + ". HTTP/1.1"),
        head("GET /callback?state=" + S + "&grant=" + G.substr(1) + "% HTTP/1.1"),
        head("GET /callback?state=" + S + "&grant=" + G + "&error=expired HTTP/1.1"),
        head("GET /callback?state=" + S + " HTTP/1.1"),
        head("GET /callback?state=" + S + "&error=Expired HTTP/1.1"),
        head("GET /callback?state=" + S + "&error=denied HTTP/1.1"),
        head("GET /callback?state=" + S + "&error= HTTP/1.1"),
        head("GET /callback?state=" + S + "&error=expired%20 HTTP/1.1"),
        // host
        head("GET /callback" + q + " HTTP/1.1", ""),
        // no CR LF at all: the whole head is the request line
        "GET /callback" + q + " HTTP/1.1 Host: 127.0.0.1:4711",
    };
    // A head that is not exactly right yields no value rather than an error text, so each row
    // checks only has_value.
    for (const auto& c : cases) EXPECT_FALSE(parse_callback_request(c, kPort, S).has_value()) << c;
}

TEST(CallbackRequest, ExpectedHostFollowsThePort) {
    const std::string h = "GET /callback?state=" + S + "&grant=" + G + " HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n";
    EXPECT_TRUE(parse_callback_request(h, 80, S).has_value());
    EXPECT_FALSE(parse_callback_request(h, 8080, S).has_value());
}

// Matching is byte-exact: case, padding and punctuation all count.
TEST(IsSigninErrorCode, OnlyTheFourCodesExactly) {
    for (const char* code : {"expired", "unavailable", "mfa_required", "sign_in_failed"}) {
        EXPECT_TRUE(is_signin_error_code(code)) << code;
    }
    for (const char* code : {"", "EXPIRED", "expired ", " expired", "sign-in-failed", "mfa", "denied"}) {
        EXPECT_FALSE(is_signin_error_code(code)) << code;
    }
}

// has_loopback_host takes only header lines. It stops at the first blank line, so a leading "\r\n"
// hides everything after it. It also stops at the end of the text, so a last line without CR LF
// still counts. Lines without a colon are skipped rather than treated as fatal.
TEST(HasLoopbackHost, EndsAtBlankLineOrEndOfHead) {
    EXPECT_TRUE(has_loopback_host("A: b\r\nHost: 127.0.0.1:9\r\n\r\n", "127.0.0.1:9"));
    EXPECT_TRUE(has_loopback_host("Host: 127.0.0.1:9", "127.0.0.1:9"));
    EXPECT_FALSE(has_loopback_host("", "127.0.0.1:9"));
    EXPECT_FALSE(has_loopback_host("\r\nHost: 127.0.0.1:9\r\n", "127.0.0.1:9"));
    EXPECT_FALSE(has_loopback_host("NoColonLine\r\nA: b\r\n", "127.0.0.1:9"));
}

}  // namespace
}  // namespace kestrelvane::shell::signin
