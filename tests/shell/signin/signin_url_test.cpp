/*
 * Checks check_signin_url, which tests a sign-in URL against the app origin and returns the parsed
 * URL. Accepted inputs come back in the parser's normalized href form, and refusals carry one of
 * five fixed messages. The refusal table also shows the order of the checks. Unparseable text
 * gives "invalid url", and a different scheme, host or port, any user info, or any fragment gives
 * "not the app origin". A path other than the three sign-in paths gives "not a sign-in path", and
 * only then is the query judged for unexpected or missing parameters.
 */
#include "shell/signin/signin_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrelvane::shell::signin {
namespace {

// 43 bytes is the desktop_req length the tests treat as valid; one byte fewer or more is refused.
const std::string R = "Req-Value_0123456789abcdefghijklmnopqrstuvw";  // 43 bytes
const std::string kOrigin = "https://app.example.com";
const std::string kSso = kOrigin + "/api/auth/sso/authorize";
const std::string kMicrosoft = kOrigin + "/api/v1/auth/oauth/microsoft";
const std::string kGoogle = kOrigin + "/api/v1/auth/oauth/google";

class SigninUrlTest : public ::testing::Test {
protected:
    // Every URL under test is compared against this parsed origin.
    support::url::Url origin_ = support::url::parse(kOrigin).value();
};

// Host case, the default port 443 and a "." path segment are normalized away. The query is kept
// byte for byte, including empty pieces and the escaped key desktop%5Freq, which still counts as
// desktop_req.
TEST_F(SigninUrlTest, AcceptedUrlsComeBackInTheParsersForm) {
    ASSERT_EQ(R.size(), 43u);
    struct Case {
        std::string text;
        std::string href;
    };
    const Case cases[] = {
        {kSso + "?desktop_req=" + R + "&workspace=acme", kSso + "?desktop_req=" + R + "&workspace=acme"},
        {kSso + "?workspace=acme&desktop_req=" + R, kSso + "?workspace=acme&desktop_req=" + R},
        {kMicrosoft + "?desktop_req=" + R, kMicrosoft + "?desktop_req=" + R},
        {kGoogle + "?desktop_req=" + R, kGoogle + "?desktop_req=" + R},
        {"https://APP.Example.COM:443/api/v1/auth/oauth/google?desktop_req=" + R, kGoogle + "?desktop_req=" + R},
        {kOrigin + "/api/v1/./auth/oauth/google?desktop_req=" + R, kGoogle + "?desktop_req=" + R},
        {kGoogle + "?&desktop_req=" + R + "&&", kGoogle + "?&desktop_req=" + R + "&&"},
        {kGoogle + "?desktop%5Freq=" + R, kGoogle + "?desktop%5Freq=" + R},
    };
    for (const auto& c : cases) {
        auto url = check_signin_url(origin_, c.text);
        ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error().message;
        EXPECT_EQ(url->href(), c.href);
    }
}

// The Google and Microsoft paths take only desktop_req, while the SSO path also needs workspace
// once, with a value; "acme" is accepted and "Acme" refused. Duplicated keys are unexpected
// parameters. The path must match exactly, so case changes, escapes and a trailing slash are
// refused. Even an empty fragment is refused as not the origin. A user-info URL with a wrong path
// still fails on the origin, which shows the origin is checked first.
TEST_F(SigninUrlTest, RefusalsTable) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"/api/v1/auth/oauth/google?desktop_req=" + R, "invalid url"},
        {"", "invalid url"},
        {"https://", "invalid url"},
        {"http://app.example.com/api/v1/auth/oauth/google?desktop_req=" + R, "not the app origin"},
        {"https://app.example.com:8443/api/v1/auth/oauth/google?desktop_req=" + R, "not the app origin"},
        {"https://other.example.com/api/v1/auth/oauth/google?desktop_req=" + R, "not the app origin"},
        {"https://user@app.example.com/api/v1/auth/oauth/google?desktop_req=" + R, "not the app origin"},
        {"https://user:pw@app.example.com/api/v1/auth/oauth/google?desktop_req=" + R, "not the app origin"},
        {"https://:pw@app.example.com/api/v1/auth/oauth/google?desktop_req=" + R, "not the app origin"},
        {kGoogle + "?desktop_req=" + R + "#", "not the app origin"},
        {kGoogle + "?desktop_req=" + R + "#x", "not the app origin"},
        {"https://user@app.example.com/wrong", "not the app origin"},
        {kGoogle + "/?desktop_req=" + R, "not a sign-in path"},
        {kOrigin + "/api/v1/auth/oauth/Google?desktop_req=" + R, "not a sign-in path"},
        {kOrigin + "/api/v1/auth/oauth/%67oogle?desktop_req=" + R, "not a sign-in path"},
        {kOrigin + "/?desktop_req=" + R, "not a sign-in path"},
        {kGoogle + "?desktop_req=" + R + "&workspace=acme", "unexpected parameter"},
        {kMicrosoft + "?workspace=acme&desktop_req=" + R, "unexpected parameter"},
        {kGoogle + "?desktop_req=" + R + "&desktop_req=" + R, "unexpected parameter"},
        {kSso + "?workspace=acme&workspace=acme&desktop_req=" + R, "unexpected parameter"},
        {kSso + "?workspace=&desktop_req=" + R, "unexpected parameter"},
        {kSso + "?workspace&desktop_req=" + R, "unexpected parameter"},
        {kSso + "?workspace=Acme&desktop_req=" + R, "unexpected parameter"},
        {kGoogle + "?desktop_req=", "unexpected parameter"},
        {kGoogle + "?=x&desktop_req=" + R, "unexpected parameter"},
        {kGoogle + "?desktop_req=" + R + "&extra=1", "unexpected parameter"},
        {kGoogle + "?other=1", "unexpected parameter"},
        {kGoogle + "?Desktop_req=" + R, "unexpected parameter"},
        {kGoogle + "?desktop_req=" + R.substr(1), "unexpected parameter"},
        {kGoogle + "?desktop_req=" + R + "x", "unexpected parameter"},
        {kGoogle + "?desktop_req=" + R.substr(1) + "+", "unexpected parameter"},
        {kGoogle + "?desktop_req=%41" + R.substr(1) + "x", "unexpected parameter"},
        {kGoogle, "missing parameter"},
        {kGoogle + "?", "missing parameter"},
        {kGoogle + "?&&", "missing parameter"},
        {kSso + "?desktop_req=" + R, "missing parameter"},
        {kSso + "?workspace=acme", "missing parameter"},
    };
    for (const auto& c : cases) {
        auto url = check_signin_url(origin_, c.text);
        // ASSERT_FALSE stops the test at the first accepted case, so url.error() is read only when
        // there is no value.
        ASSERT_FALSE(url.has_value()) << c.text;
        EXPECT_EQ(url.error().message, c.message) << c.text;
    }
}

// The raw value is 45 bytes; being accepted shows the length rule counts decoded bytes, just as
// the table refuses "%41" plus 43 bytes, which decodes to 44.
TEST_F(SigninUrlTest, PercentEscapedValueIsMeasuredAfterDecoding) {
    // 42 plain characters and one escaped: 43 after decoding.
    EXPECT_TRUE(check_signin_url(origin_, kGoogle + "?desktop_req=%41" + R.substr(1)).has_value());
}

}  // namespace
}  // namespace kestrelvane::shell::signin
